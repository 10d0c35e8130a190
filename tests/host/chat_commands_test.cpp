/*
 * Tests that chat::Build lays out each command's bytes as written in hexadecimal, and that
 * ChatCommands::Send turns each command into exactly one datagram with pauses between some of
 * them. Build's output and the expected text both pass through Hex, so a failure prints readable
 * bytes. A recording sender and a recording pause function capture sends and pauses in the order
 * they happen. A last test uses the default pause and measures that it really sleeps.
 */
#include "host/chat_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "bytes.h"

namespace qova {
namespace {

using test::Bytes;
using test::Hex;

// Arguments mix strings and integers; the tables show each string carried as a 4-byte length
// followed by its bytes, and the integers written as 4 bytes.
TEST(ChatCommandBytes, EveryCommandHasItsLayout) {
  const std::string ch300(300, 'c');
  const struct {
    const char* what;
    std::string built;
    std::string expected;
  } rows[] = {
      {"mes", chat::Build("mes", {"main", "hi"}), "32000000 04000000 6D61696E 02000000 6869"},
      {"mes empty", chat::Build("mes", {"", ""}), "32000000 00000000 00000000"},
      {"mes2", chat::Build("mes2", {"a", "b"}), "33000000 01000000 61 01000000 62"},
      {"tema", chat::Build("tema", {"a", "b"}), "3D000000 01000000 61 01000000 62"},
      {"priv", chat::Build("priv", {"a", "b"}), "3E000000 01000000 61 01000000 62"},
      {"privat", chat::Build("privat", {"u", "1.2", "t"}), "3F000000 01000000 75 03000000 312E32 01000000 74"},
      {"exitpriv", chat::Build("exitpriv", {"u", "ip"}), "41000000 01000000 75 02000000 6970"},
      {"Creatchanel", chat::Build("Creatchanel", {2, "x"}), "43000000 02000000 01000000 78"},
      {"newChanal", chat::Build("newChanal", {"x"}), "43000000 01000000 01000000 78"},
      {"ChanalList", chat::Build("ChanalList", {}), "44000000 01000000"},
      {"ban", chat::Build("ban", {"u", "c", "r", 1, 2, 3, 60}),
       "34000000 01000000 02000000 03000000 3C000000 01000000 75 01000000 63 FF000000 72"},
      {"ban negative, empty reason", chat::Build("ban", {"", "", "", -1, 0, 0, -2}),
       "34000000 FFFFFFFF 00000000 00000000 FEFFFFFF 00000000 00000000 FF000000"},
      {"Creatchanel negative", chat::Build("Creatchanel", {-1, ""}), "43000000 FFFFFFFF 00000000"},
      {"zero bytes pass through", chat::Build("mes", {std::string("a\0b", 3), ""}), "32000000 03000000 610062 00000000"},
  };
  // The expected side goes through Bytes then Hex, so the blanks and case used in the table do not
  // matter.
  for (const auto& row : rows) EXPECT_EQ(Hex(row.built), Hex(Bytes(row.expected))) << row.what;

  // A 300-byte channel name: its length field is 2C 01 00 00 wherever it is carried.
  for (const std::string& d : {chat::Build("mes", {ch300, ""}), chat::Build("mes2", {ch300, ""}), chat::Build("tema", {ch300, ""}),
                               chat::Build("priv", {ch300, ""}), chat::Build("ban", {"", ch300, "", 0, 0, 0, 0})}) {
    // The search looks for the length field directly followed by the 300 bytes, so the field must
    // sit just before the name.
    EXPECT_NE(d.find(Bytes("2C010000") + ch300), std::string::npos);
  }
}

TEST(ChatCommands, PauseBeforeSendingAndSendOneDatagramEach) {
  // Pauses and sends in the order they happen.
  struct Timeline : DatagramSender {
    void SendDatagram(std::string_view bytes) override {
      // Only the first byte of each datagram goes into the event list, which is enough to tell the
      // commands apart; the full bytes are kept in sent.
      events.push_back("send " + Hex(bytes.substr(0, 1)));
      sent.emplace_back(bytes);
    }
    std::vector<std::string> events;
    std::vector<std::string> sent;
  } timeline;
  // This pause function records the delay instead of sleeping, so the test runs at once and the
  // order of events is exact.
  ChatCommands commands(timeline, [&](std::chrono::milliseconds ms) {
    timeline.events.push_back("pause " + std::to_string(ms.count()));
  });

  commands.Send("mes", {"a", "b"});
  commands.Send("mes2", {"a", "b"});
  commands.Send("ban", {"u", "c", "r", 1, 2, 3, 4});
  commands.Send("tema", {"a", "b"});
  commands.Send("priv", {"a", "b"});
  commands.Send("privat", {"u", "i", "t"});
  commands.Send("exitpriv", {"u", "i"});
  commands.Send("Creatchanel", {2, "x"});
  commands.Send("newChanal", {"x"});
  commands.Send("ChanalList", {});

  // Some sends follow each other with no pause between them, such as 3E then 3F and the two 43s;
  // this list fixes where each pause falls and how long it is.
  const std::vector<std::string> expected = {"send 32",   "pause 200", "send 33",   "pause 100", "send 34",
                                             "pause 100", "send 3D",   "pause 100", "send 3E",   "send 3F",
                                             "pause 300", "send 41",   "send 43",   "send 43",   "send 44"};
  EXPECT_EQ(timeline.events, expected);
  // Ten Send calls give ten datagrams: one each.
  ASSERT_EQ(timeline.sent.size(), 10u);
  // The datagram Send puts out for ban is exactly what Build makes for the same arguments.
  EXPECT_EQ(timeline.sent[2], chat::Build("ban", {"u", "c", "r", 1, 2, 3, 4}));
}

}  // namespace
}  // namespace qova

namespace qova {
namespace {

// The default pause really holds the thread: three topics in a row cannot leave faster than 300 ms.
TEST(ChatCommands, DefaultPauseSleeps) {
  // This sink drops every datagram, so only the pauses take time.
  struct Null : DatagramSender {
    void SendDatagram(std::string_view) override {}
  } sink;
  ChatCommands commands(sink);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) commands.Send("tema", {"c", "t"});
  // The 300 ms bound is three times the 100 ms pause that the previous test shows next to the tema
  // sends.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace qova
