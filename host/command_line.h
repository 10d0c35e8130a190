// The one argument parser of the bot and the tools, so that all four answer alike: `--help` and
// `--version`, one usage style, and a usage error as one line on standard error with exit status 2.
//
// Options are `--name VALUE` or `--name=VALUE`; `--` ends the options; `-` alone is an operand (standard
// input for the tools that read files). An argument that starts with `-` and a letter or a second `-` is
// an option; anything else (`->`, `-`) is an operand, so that pasted command lines stay operands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qova {

class CommandLine {
 public:
  // Takes an argument's value and returns an empty string, or the reason it is refused (the usage error).
  using ValueHandler = std::function<std::string(const std::string&)>;

  // `synopses` are the forms after "Usage: PROGRAM " (one line each); `description` the paragraph below.
  CommandLine(std::string program, std::vector<std::string> synopses, std::string description);

  // `names` is one name or aliases separated by ", " ("-o, --output"). `help` may have several lines.
  CommandLine& Flag(const std::string& names, std::string help, std::function<void()> onSeen);
  CommandLine& Option(const std::string& names, std::string valueName, std::string help, ValueHandler onValue);
  // Without operands, an operand is a usage error.
  CommandLine& Operands(ValueHandler onOperand);
  // Text after the options in --help: notes, exit statuses.
  CommandLine& Epilogue(std::string text);

  // Empty to go on; otherwise the program's exit status: 0 after --help or --version, 2 after a usage
  // error (already reported).
  std::optional<int> Parse(int argc, const char* const* argv);

  // Reports a usage error found after parsing ("no script given"): one line on standard error. Returns 2.
  int UsageError(const std::string& message) const;

  std::string HelpText() const;
  std::string VersionText() const;

  static constexpr int kUsageStatus = 2;

 private:
  struct Entry {
    std::vector<std::string> names;
    std::string valueName;  // empty for a flag
    std::string help;
    std::function<void()> onSeen;
    ValueHandler onValue;
  };

  const Entry* Find(const std::string& name) const;

  std::string program_;
  std::vector<std::string> synopses_;
  std::string description_;
  std::string epilogue_;
  std::vector<Entry> entries_;
  ValueHandler onOperand_;
};

// The version every program prints; the packages carry the same one.
const char* ProjectVersion();

}  // namespace qova
