/*
 * Collects flags, options and an operand handler through chained calls, then walks argv once. Each
 * argument is an operand, the end of options, help, version, or a registered name whose handler
 * receives its value. A non-empty answer from a handler becomes the usage error, and Parse stops
 * at the first one; help and version print and stop at once. HelpText lays out the same entries in
 * two columns.
 */
#include "host/command_line.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#ifndef QOVA_VERSION
#error "QOVA_VERSION comes from the project's version in CMake"
#endif

namespace qova {

namespace {

// Help texts start at this column; a head too long for it gets a line of its own.
constexpr std::size_t kHelpColumn = 22;

// "-o, --output" gives {"-o", "--output"}; a list without ", " gives one name, and an empty list
// gives one empty name.
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= names.size()) {
    const std::size_t comma = names.find(", ", start);
    out.push_back(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return out;
}

// "-x" and "--x" are options; "-", "->" and "-5" are operands.
bool LooksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' &&
         (arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1])) != 0);
}

}  // namespace

const char* ProjectVersion() { return QOVA_VERSION; }

CommandLine::CommandLine(std::string program, std::vector<std::string> synopses, std::string description)
    : program_(std::move(program)), synopses_(std::move(synopses)), description_(std::move(description)) {}

CommandLine& CommandLine::Flag(const std::string& names, std::string help, std::function<void()> onSeen) {
  entries_.push_back({SplitNames(names), {}, std::move(help), std::move(onSeen), {}});
  return *this;
}

CommandLine& CommandLine::Option(const std::string& names, std::string valueName, std::string help,
                                 ValueHandler onValue) {
  entries_.push_back({SplitNames(names), std::move(valueName), std::move(help), {}, std::move(onValue)});
  return *this;
}

CommandLine& CommandLine::Operands(ValueHandler onOperand) {
  onOperand_ = std::move(onOperand);
  return *this;
}

CommandLine& CommandLine::Epilogue(std::string text) {
  epilogue_ = std::move(text);
  return *this;
}

const CommandLine::Entry* CommandLine::Find(const std::string& name) const {
  for (const Entry& entry : entries_)
    if (std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end()) return &entry;
  return nullptr;
}

int CommandLine::UsageError(const std::string& message) const {
  std::cerr << program_ << ": " << message << " (" << program_ << " --help shows the usage)\n";
  return kUsageStatus;
}

std::string CommandLine::VersionText() const { return program_ + ' ' + ProjectVersion() + '\n'; }

std::string CommandLine::HelpText() const {
  std::string text;
  for (std::size_t i = 0; i < synopses_.size(); ++i)
    text += (i == 0 ? "Usage: " : "       ") + program_ + ' ' + synopses_[i] + '\n';
  text += '\n' + description_;
  if (!description_.empty() && description_.back() != '\n') text += '\n';
  text += "\nOptions:\n";
  const auto addLine = [&text](std::string head, const std::string& help) {
    head = "  " + head;
    std::size_t start = 0;
    bool first = true;
    while (start < help.size()) {
      std::size_t end = help.find('\n', start);
      if (end == std::string::npos) end = help.size();
      std::string prefix = first ? head : std::string();
      // A head of 21 characters still leaves one space before column 22; a head of 22 or more is
      // put on its own line, and the help starts padded on the next.
      if (prefix.size() + 1 > kHelpColumn) {
        text += prefix + '\n';
        prefix.clear();
      }
      // Later lines of a multi-line help start blank and are padded to the same column.
      prefix.resize(kHelpColumn, ' ');
      text += prefix + help.substr(start, end - start) + '\n';
      // A help that ends in a newline adds no empty line, since the loop stops once start reaches
      // the end; an empty help prints no line at all, not even the names.
      start = end + 1;
      first = false;
    }
  };
  for (const Entry& entry : entries_) {
    std::string head;
    for (const std::string& name : entry.names) head += (head.empty() ? "" : ", ") + name;
    if (!entry.valueName.empty()) head += ' ' + entry.valueName;
    addLine(head, entry.help);
  }
  addLine("-h, --help", "show this text and exit");
  addLine("--version", "print the version and exit");
  if (!epilogue_.empty()) {
    text += '\n' + epilogue_;
    if (epilogue_.back() != '\n') text += '\n';
  }
  return text;
}

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // After "--", every argument, dashed or not, goes to the operand handler.
    if (optionsEnded || !LooksLikeOption(arg)) {
      if (!onOperand_) return UsageError("unexpected argument '" + arg + "'");
      if (const std::string refused = onOperand_(arg); !refused.empty()) return UsageError(refused);
      continue;
    }
    // "--" reaches this check because LooksLikeOption accepts it for its second '-'.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::cout << HelpText();
      return 0;
    }
    if (arg == "--version") {
      std::cout << VersionText();
      return 0;
    }
    // Only a long option splits at '=': "--out=a=b" gives the name "--out" and the value "a=b",
    // while "-o=x" is looked up whole.
    const std::size_t equals = arg.compare(0, 2, "--") == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const Entry* entry = Find(name);
    if (entry == nullptr) return UsageError("unknown option " + name);
    if (entry->valueName.empty()) {
      if (equals != std::string::npos) return UsageError(name + " takes no value");
      entry->onSeen();
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value even when it starts with a dash, so "--name
      // --help" gives the value "--help".
      value = argv[++i];
    } else {
      return UsageError(name + " needs " + entry->valueName);
    }
    if (const std::string refused = entry->onValue(value); !refused.empty()) return UsageError(refused);
  }
  return std::nullopt;
}

}  // namespace qova
