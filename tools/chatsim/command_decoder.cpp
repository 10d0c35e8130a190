#include "tools/chatsim/command_decoder.h"

#include <cstdio>

#include "host/chat_command_layouts.h"
#include "host/cp1251.h"

namespace qova::chatsim {
namespace {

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

namespace {

// Reads the fields of `command` after the code; `result.problem` says what does not fit.
void DecodeFields(std::string_view datagram, const chat::Command& command, DecodedCommand& result) {
  std::size_t at = 4;
  for (const chat::Field& field : command) {
    const std::size_t left = datagram.size() - at;
    if (field.kind == chat::FieldKind::kRest) {
      result.fields.push_back({field.name, true, std::string(datagram.substr(at)), 0});
      at = datagram.size();
      continue;
    }
    if (left < 4) {
      result.problem = std::string("ends before ") + field.name;
      return;
    }
    const std::uint32_t value = ReadU32(datagram, at);
    at += 4;
    if (field.kind == chat::FieldKind::kInt) {
      result.fields.push_back({field.name, false, {}, static_cast<std::int32_t>(value)});
    } else if (field.kind == chat::FieldKind::kFixed) {
      if (value != field.fixed) {
        result.problem = "expected " + std::to_string(field.fixed) + " at offset " + std::to_string(at - 4) +
                         ", found " + std::to_string(value);
        return;
      }
    } else {
      if (value > datagram.size() - at) {
        result.problem =
            std::string("length of ") + field.name + " (" + std::to_string(value) + ") runs past the end";
        return;
      }
      result.fields.push_back({field.name, true, std::string(datagram.substr(at, value)), 0});
      at += value;
    }
  }
  if (at != datagram.size())
    result.problem = std::to_string(datagram.size() - at) + " bytes left over after the last field";
}

}  // namespace

DecodedCommand DecodeCommand(std::string_view datagram) {
  DecodedCommand result;
  if (datagram.size() < 4) {
    result.problem = "malformed: shorter than a command code (" + std::to_string(datagram.size()) + " bytes)";
    return result;
  }
  result.code = ReadU32(datagram, 0);
  bool known = false;
  for (const chat::Command& command : chat::kCommands) {
    if (command.code != result.code) continue;
    if (!known) {
      // The first row of a code is how the server reads it.
      known = true;
      result.name = command.name;
      DecodeFields(datagram, command, result);
      if (!result.ok()) return result;
    } else {
      // A later row of the same code that reads the bytes too sends them as well.
      DecodedCommand alternative;
      DecodeFields(datagram, command, alternative);
      if (alternative.ok()) result.alsoSentBy.push_back(command.name);
    }
  }
  if (!known) result.problem = "unknown command code " + std::to_string(result.code);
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
  // newChanal(text) sends what Creatchanel(1, text) sends; the reader cannot tell them apart.
  for (const std::string& other : command.alsoSentBy) line += " (or " + other + ")";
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
