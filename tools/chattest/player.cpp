/*
 * Plays a conversation's steps in order against a bot session: it sends events, sleeps through
 * waits, collects ignore patterns, and checks silences and expectations against what the bot sends
 * back. Each datagram the bot sends is decoded and turned into chatsim's text form. That text is
 * then tested against every ignore pattern collected so far, so an ignore step only affects the
 * steps after it. Each failed step adds one line to the report and one to the count that Play
 * returns.
 */
#include "tools/chattest/player.h"

#include <chrono>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "tools/chatsim/command_decoder.h"

namespace qova::chattest {
namespace {

std::string Seconds(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " s";
}

}  // namespace

int Play(const Conversation& conversation, BotSession& bot, double expectSeconds, std::ostream& report) {
  std::vector<std::regex> ignored;
  // The next command, as chatsim shows it, that no ignore~ line passes over.
  const auto nextCommand = [&](double seconds) -> std::optional<std::string> {
    // The deadline is fixed once, so ignored commands use up the same wait instead of restarting
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      // Clamping at zero means an expired deadline passes zero rather than a negative wait; an
      // empty result ends the search.
      const std::optional<std::string> datagram = bot.Receive(std::max(left, 0.0));
      if (!datagram) return std::nullopt;
      std::string line = chatsim::DescribeCommand(chatsim::DecodeCommand(*datagram));
      bool skip = false;
      // regex_match needs the pattern to cover the whole described line, not just part of it.
      for (const std::regex& pattern : ignored) skip = skip || std::regex_match(line, pattern);
      if (!skip) return line;
    }
  };

  int failures = 0;
  const auto fail = [&](const Step& step, const std::string& what) {
    report << conversation.path << ":" << step.line << ": " << what << "\n";
    ++failures;
  };
  for (const Step& step : conversation.steps) {
    switch (step.kind) {
      case StepKind::Send:
        if (!bot.Send(step.text)) fail(step, "could not send the event");
        break;
      case StepKind::Wait:
        std::this_thread::sleep_for(std::chrono::duration<double>(step.seconds));
        break;
      case StepKind::Ignore:
        // Patterns use POSIX extended syntax; an ill-formed one throws std::regex_error out of
        // Play.
        ignored.emplace_back(step.text, std::regex::extended);
        break;
      case StepKind::Silence:
        // A silence holds only if no command outside the ignore patterns arrives within the step's
        // own seconds; the first one that does is reported.
        if (const auto got = nextCommand(step.seconds))
          fail(step, "expected no chat command for " + Seconds(step.seconds) + "\n    came:     " + *got);
        break;
      case StepKind::Expect:
      case StepKind::ExpectPattern: {
        const bool exact = step.kind == StepKind::Expect;
        const std::string expected = (exact ? "expected: " : "expected (pattern): ") + step.text;
        // Every expect waits expectSeconds, the caller's setting, not a time from the step.
        const std::optional<std::string> got = nextCommand(expectSeconds);
        if (!got)
          fail(step, "no chat command came within " + Seconds(expectSeconds) + "\n    " + expected);
        else if (exact ? *got != step.text : !std::regex_match(*got, std::regex(step.text, std::regex::extended)))
          fail(step, "a different chat command came\n    " + expected + "\n    came:     " + *got);
        break;
      }
    }
  }
  return failures;
}

}  // namespace qova::chattest
