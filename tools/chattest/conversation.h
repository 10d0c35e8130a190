// A conversation file (*.chat): what a test sends the bot and what it expects back, one step a line.
//
//   # comment                    blank lines and comments are skipped
//   script greeter.pas           a script the bot runs (beside the file; several lines, in this order)
//   send join Ann main           an event datagram; text in UTF-8 goes out in CP1251, as chatsim sends it
//   timer onMinute               the event a timer of the bot sends (onSecond, onMinute, onHour)
//   expect mes ch="main" text="Hi, Ann!"    the next chat command, exactly as chatsim shows it
//   expect~ mes ch="main" text="Hi, .*"     the same, as an extended regular expression for the whole line
//   wait 1.5                     a pause, in seconds
//   silence 0.5                  no chat command at all for that long
//   ignore~ REGEX                from here on, commands that match are passed over (clock-bound chatter)
#pragma once

#include <string>
#include <vector>

namespace qova::chattest {

enum class StepKind { Send, Expect, ExpectPattern, Wait, Silence, Ignore };

struct Step {
  StepKind kind = StepKind::Send;
  int line = 0;          // in the file, from 1
  std::string text;      // Send: the datagram (CP1251); Expect: the line; patterns: the expression
  double seconds = 0;    // Wait, Silence
};

struct Conversation {
  std::string path;
  std::vector<std::string> scripts;  // paths of the scripts, in order
  std::vector<Step> steps;
};

// False with `error` ("FILE:LINE: ...") for a file that cannot be read or a line that means nothing.
bool ReadConversation(const std::string& path, Conversation& conversation, std::string& error);

}  // namespace qova::chattest
