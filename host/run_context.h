// What one script run offers the host functions it calls: the event, the script's name, and the bot's
// services. The run cycle makes one for every run and hands it to the host functions through their
// registration, so a run started by a nested event (while another script waits for the operator) has
// its own and leaves the waiting run's alone.
#pragma once

#include <string_view>

namespace qova {

class ChatCommands;
class Database;
class InputSource;
class LogSink;

struct RunContext {
  // "onStart", "onClose", "onSecond", "onMinute", "onHour", or a datagram's payload (every byte, zeros
  // included). Read by scripts through DataReceived.
  std::string_view EventText;
  std::string_view ScriptName;  // as the script list holds it (CP1251)
  std::string_view Caption;     // the title of the operator's input box

  LogSink* Log = nullptr;        // required
  InputSource* Input = nullptr;  // none: every question counts as cancelled
  ChatCommands* Chat = nullptr;  // none: chat commands are dropped
  Database* Db = nullptr;        // none: sql and getsql fail (logged)
};

}  // namespace qova
