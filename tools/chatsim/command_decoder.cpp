#include "tools/chatsim/command_decoder.h"

#include <cstdio>

#include "host/cp1251.h"

namespace qova::chatsim {
namespace {

// How each command lays out its fields after the code. One table serves decoding and naming, so a
// command added to the bot needs one row here.
enum class Part {
  kInt,      // a 32-bit integer field
  kCounted,  // a 32-bit length, then that many bytes
  kRest,     // bytes up to the end of the datagram
  kFixed,    // a 32-bit value that must be `fixed`; not shown
};

struct Step {
  Part part;
  const char* name;
  std::uint32_t fixed = 0;
};

struct Layout {
  std::uint32_t code;
  const char* name;
  std::vector<Step> steps;
};

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> layouts = {
      {50, "mes", {{Part::kCounted, "ch"}, {Part::kCounted, "text"}}},
      {51, "mes2", {{Part::kCounted, "ch"}, {Part::kCounted, "text"}}},
      {52,
       "ban",
       {{Part::kInt, "ogran"},
        {Part::kInt, "identif"},
        {Part::kInt, "anonim"},
        {Part::kInt, "min"},
        {Part::kCounted, "usr"},
        {Part::kCounted, "ch"},
        {Part::kFixed, "marker", 255},
        {Part::kRest, "text_"}}},
      {61, "tema", {{Part::kCounted, "ch"}, {Part::kCounted, "text"}}},
      {62, "priv", {{Part::kCounted, "ch"}, {Part::kCounted, "text"}}},
      {63, "privat", {{Part::kCounted, "usr"}, {Part::kCounted, "ip"}, {Part::kCounted, "text"}}},
      {65, "exitpriv", {{Part::kCounted, "usr"}, {Part::kCounted, "ip"}}},
      {67, "Creatchanel", {{Part::kInt, "tipe"}, {Part::kCounted, "usr"}}},
      {68, "ChanalList", {{Part::kFixed, "marker", 1}}},
  };
  return layouts;
}

std::uint32_t ReadU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The bytes as a quoted UTF-8 text a terminal shows safely: control bytes, quotes and backslashes are
// escaped so that a hostile or binary payload cannot move the cursor or fake another line.
std::string Quoted(std::string_view cp1251) {
  std::string plain;
  for (unsigned char c : cp1251) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      plain += buf;
    } else if (c == '"' || c == '\\') {
      plain += '\\';
      plain += static_cast<char>(c);
    } else {
      plain += static_cast<char>(c);
    }
  }
  return '"' + Cp1251ToUtf8(plain) + '"';
}

}  // namespace

const CommandField* DecodedCommand::Field(std::string_view fieldName) const {
  for (const CommandField& f : fields)
    if (f.name == fieldName) return &f;
  return nullptr;
}

DecodedCommand DecodeCommand(std::string_view datagram) {
  DecodedCommand result;
  if (datagram.size() < 4) {
    result.problem = "malformed: shorter than a command code (" + std::to_string(datagram.size()) + " bytes)";
    return result;
  }
  result.code = ReadU32(datagram, 0);
  const Layout* layout = nullptr;
  for (const Layout& l : Layouts())
    if (l.code == result.code) layout = &l;
  if (layout == nullptr) {
    result.problem = "unknown command code " + std::to_string(result.code);
    return result;
  }
  result.name = layout->name;

  std::size_t at = 4;
  for (const Step& step : layout->steps) {
    const std::size_t left = datagram.size() - at;
    if (step.part == Part::kRest) {
      result.fields.push_back({step.name, true, std::string(datagram.substr(at)), 0});
      at = datagram.size();
      continue;
    }
    if (left < 4) {
      result.problem = std::string("ends before ") + step.name;
      return result;
    }
    const std::uint32_t value = ReadU32(datagram, at);
    at += 4;
    if (step.part == Part::kInt) {
      result.fields.push_back({step.name, false, {}, static_cast<std::int32_t>(value)});
    } else if (step.part == Part::kFixed) {
      if (value != step.fixed) {
        result.problem = "expected " + std::to_string(step.fixed) + " at offset " + std::to_string(at - 4) +
                         ", found " + std::to_string(value);
        return result;
      }
    } else {
      if (value > datagram.size() - at) {
        result.problem =
            std::string("length of ") + step.name + " (" + std::to_string(value) + ") runs past the end";
        return result;
      }
      result.fields.push_back({step.name, true, std::string(datagram.substr(at, value)), 0});
      at += value;
    }
  }
  if (at != datagram.size())
    result.problem = std::to_string(datagram.size() - at) + " bytes left over after the last field";
  return result;
}

std::string DescribeCommand(const DecodedCommand& command) {
  if (command.name.empty()) return command.problem;
  if (!command.ok()) return "malformed " + command.name + ": " + command.problem;
  std::string line = command.name;
  for (const CommandField& f : command.fields) {
    line += ' ';
    line += f.name;
    line += '=';
    line += f.isText ? Quoted(f.text) : std::to_string(f.number);
  }
  // NewChannel(text) sends what CreateChannel(1, text) sends; the reader cannot tell them apart.
  if (command.code == 67 && command.fields[0].number == 1) line += " (or newChanal)";
  return line;
}

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

}  // namespace qova::chatsim
