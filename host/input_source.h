// Where a script's questions to the operator are answered: a modal dialog in the window, the terminal
// in headless mode and in the offline runner, a canned list in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qova {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Asks `question` under the window title `title` (both CP1251) and waits for the answer. Returns the
  // answer in CP1251, or nothing when the operator cancelled. May run an event loop meanwhile, which is
  // how events reach the run cycle during a run.
  virtual std::optional<std::string> Ask(std::string_view title, std::string_view question) = 0;
};

}  // namespace qova
