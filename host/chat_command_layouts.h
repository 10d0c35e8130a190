// The command datagrams the bot sends to the chat server, each described once: its code, its fields in
// wire order, and the pause before it is sent. The builder (chat_commands.h), the host function scripts
// call (host_functions.cpp) and chatsim's decoder are all made from these rows.
//
// Every datagram starts with its code as a little-endian 32-bit integer; the fields follow in order.
// Texts travel as the script holds them (CP1251), mostly "counted": a 32-bit length, then the bytes.
// Some commands are throttled by a pause before sending, so that a script in a loop cannot flood the
// server; the pause blocks the bot on purpose.
//
// Header only and without dependencies, so that chatsim reads the same rows without the bot's libraries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qova::chat {

enum class FieldKind : std::uint8_t {
  kInt,      // a 32-bit integer argument
  kCounted,  // a text argument: its 32-bit length, then its bytes
  kRest,     // a text argument: its bytes up to the end of the datagram
  kFixed,    // a 32-bit constant, no argument
};

struct Field {
  FieldKind kind = FieldKind::kFixed;
  const char* name = "";       // the host function's parameter name, as chatsim shows it
  std::uint8_t argument = 0;   // which argument of the host function it carries (from 0)
  std::uint32_t fixed = 0;     // kFixed: the value
};

constexpr Field Int(const char* name, std::uint8_t argument) { return {FieldKind::kInt, name, argument, 0}; }
constexpr Field Counted(const char* name, std::uint8_t argument) {
  return {FieldKind::kCounted, name, argument, 0};
}
constexpr Field Rest(const char* name, std::uint8_t argument) { return {FieldKind::kRest, name, argument, 0}; }
constexpr Field Fixed(const char* name, std::uint32_t value) { return {FieldKind::kFixed, name, 0, value}; }

struct Command {
  static constexpr std::size_t kMaxFields = 8;

  std::uint32_t code = 0;
  const char* name = "";  // the host function's name as scripts spell it
  int pauseMs = 0;        // before sending
  std::array<Field, kMaxFields> fields{};
  std::size_t fieldCount = 0;

  constexpr Command(std::uint32_t code_, const char* name_, int pauseMs_, std::initializer_list<Field> fields_)
      : code(code_), name(name_), pauseMs(pauseMs_) {
    for (const Field& f : fields_) fields[fieldCount++] = f;
  }

  constexpr const Field* begin() const { return fields.data(); }
  constexpr const Field* end() const { return fields.data() + fieldCount; }
  // The host function's arguments: one per field that is not fixed.
  constexpr std::size_t ArgumentCount() const {
    std::size_t n = 0;
    for (const Field& f : *this) n += f.kind != FieldKind::kFixed;
    return n;
  }
  // The kind of field that carries argument `index`.
  constexpr FieldKind ArgumentKind(std::size_t index) const {
    for (const Field& f : *this)
      if (f.kind != FieldKind::kFixed && f.argument == index) return f.kind;
    return FieldKind::kFixed;
  }
};

// Where two rows share a code, the first is how the server reads it; the later ones send the same bytes
// for some arguments (chatsim names them as alternatives).
inline constexpr Command kCommands[] = {
    {50, "mes", 0, {Counted("ch", 0), Counted("text", 1)}},
    {51, "mes2", 200, {Counted("ch", 0), Counted("text", 1)}},
    // The integer fields come first; 255 stands where the reason's length would be, and the reason runs
    // to the end of the datagram.
    {52,
     "ban",
     100,
     {Int("ogran", 3), Int("identif", 4), Int("anonim", 5), Int("min", 6), Counted("usr", 0), Counted("ch", 1),
      Fixed("marker", 255), Rest("text_", 2)}},
    {61, "tema", 100, {Counted("ch", 0), Counted("text", 1)}},
    {62, "priv", 100, {Counted("ch", 0), Counted("text", 1)}},
    {63, "privat", 0, {Counted("usr", 0), Counted("ip", 1), Counted("text", 2)}},
    {65, "exitpriv", 300, {Counted("usr", 0), Counted("ip", 1)}},
    {67, "Creatchanel", 0, {Int("tipe", 0), Counted("usr", 1)}},
    {67, "newChanal", 0, {Fixed("tipe", 1), Counted("text", 0)}},
    {68, "ChanalList", 0, {Fixed("marker", 1)}},
};

constexpr bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The row of the host function `name` (case does not matter, as in scripts), or null.
constexpr const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands)
    if (SameNameIgnoringCase(c.name, name)) return &c;
  return nullptr;
}

}  // namespace qova::chat
