/*
 * Parses a conversation file line by line into the scripts to run and an ordered list of steps,
 * stopping at the first line it cannot use with a FILE:LINE message. Blank lines and comments are
 * skipped but still counted, so each step records its real line in the file. Script paths are
 * resolved against the file's own folder.
 */
#include "tools/chattest/conversation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/cp1251.h"

namespace qova::chattest {
namespace {

// Seconds between 0 and an hour; false otherwise.
bool ReadSeconds(const std::string& text, double& seconds) {
  // Accepts "1.5" or "0"; refuses "", "1s", "-1", anything over 3600 and "nan", for which both
  // comparisons are false.
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && seconds >= 0 && seconds <= 3600;
}

}  // namespace

bool ReadConversation(const std::string& path, Conversation& conversation, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the file";
    return false;
  }
  conversation.path = path;
  // For a bare file name the parent is empty, so the scripts are then looked up relative to the
  // current directory.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    // Leading blanks are allowed, and a '#' counts as a comment only in first place after them.
    if (start == std::string::npos || line[start] == '#') continue;
    // The step word ends at the first space only, and rest is everything after that space, not
    // trimmed.
    const std::size_t space = line.find(' ', start);
    const std::string word = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    const auto bad = [&](const std::string& why) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    Step step;
    step.line = number;
    if (word == "script") {
      if (rest.empty()) return bad("script needs a file name");
      conversation.scripts.push_back((folder / rest).string());
      continue;
    } else if (word == "send" || word == "timer") {
      // A timer step sends the event name itself as the datagram, the same as "send onMinute".
      if (word == "timer" && rest != "onSecond" && rest != "onMinute" && rest != "onHour")
        return bad("timer takes onSecond, onMinute or onHour");
      step.kind = StepKind::Send;
      step.text = LooksLikeUtf8(rest) ? Utf8ToCp1251(rest) : rest;
    } else if (word == "expect") {
      step.kind = StepKind::Expect;
      step.text = rest;
    } else if (word == "expect~" || word == "ignore~") {
      step.kind = word == "expect~" ? StepKind::ExpectPattern : StepKind::Ignore;
      step.text = rest;
      // Compiled here only to refuse a bad expression while the line number is still known.
      try {
        std::regex check(rest, std::regex::extended);
      } catch (const std::regex_error&) {
        return bad("not a regular expression: " + rest);
      }
    } else if (word == "wait" || word == "silence") {
      step.kind = word == "wait" ? StepKind::Wait : StepKind::Silence;
      if (!ReadSeconds(rest, step.seconds)) return bad(word + " takes seconds (0 to 3600): " + rest);
    } else {
      return bad("unknown step '" + word + "' (script, send, timer, expect, expect~, wait, silence, ignore~)");
    }
    conversation.steps.push_back(std::move(step));
  }
  // A file with steps but no script line is refused, since the bot would have nothing to run.
  if (conversation.scripts.empty()) {
    error = path + ": names no script (a line 'script NAME.pas')";
    return false;
  }
  return true;
}

}  // namespace qova::chattest
