// Reading the bot's command datagrams back into the call that made them.
//
// The chat server stand-in shows every datagram the bot sends as the host function call a script made:
// its name and its fields. A datagram that does not parse is described, never trusted: a script author
// wants to see what went wrong on the wire, and a stand-in must not fall over on bytes it did not expect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qova::chatsim {

struct CommandField {
  std::string name;     // the parameter name of the host function: "ch", "text", "ogran", ...
  bool isText = false;  // text fields hold bytes, the others a 32-bit integer
  std::string text;     // the bytes as sent (CP1251)
  std::int32_t number = 0;
};

struct DecodedCommand {
  // The host function that sends the code, as the bot's chat command rows name it ("mes", "ban",
  // "Creatchanel", ...); empty when the code is unknown or the datagram is too short to hold one.
  std::string name;
  std::uint32_t code = 0;
  std::vector<CommandField> fields;
  // Other host functions that send these very bytes ("newChanal" for a Creatchanel of type 1).
  std::vector<std::string> alsoSentBy;
  // Empty when the datagram is exactly one whole command; otherwise what is wrong with it.
  std::string problem;

  bool ok() const { return problem.empty(); }
  const CommandField* Field(std::string_view fieldName) const;
};

DecodedCommand DecodeCommand(std::string_view datagram);

// One line for a person: `mes ch="main" text="hi"`, texts converted to UTF-8 with control bytes escaped.
// Creatchanel with type 1 says that newChanal sends the same bytes. A datagram that does not parse gives
// `unknown command code 99`, `malformed mes: ...` or `malformed: shorter than a command code ...`.
std::string DescribeCommand(const DecodedCommand& command);

// "32 00 00 00 ..." in upper case.
std::string HexBytes(std::string_view bytes);

}  // namespace qova::chatsim
