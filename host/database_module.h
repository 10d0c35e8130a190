// The boundary between the bot core and the part of its database that needs Qt: Qt SQL's drivers and
// the user's locale formats. That part lives in a module of its own (qova-database.so), opened on the
// first statement, so that a run which never touches the database does not load Qt and the dozen
// libraries Qt needs: relocating them cost a short script's run more than the script itself.
//
// Both sides are built from the same headers by the same compiler; the interface number guards against
// a module left over from another build.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/bot_texts.h"
#include "host/database.h"
#include "host/log_sink.h"

namespace qova {

inline constexpr int kDatabaseModuleInterface = 1;
inline constexpr const char* kDatabaseModuleFile = "qova-database.so";
inline constexpr const char* kDatabaseModuleEntry = "QovaDatabaseModule";

// One database connection with everything Database promises (database.h), opened on first use.
class DatabaseConnection {
 public:
  virtual ~DatabaseConnection() = default;
  virtual void Sql(std::string_view statement, LogSink& log) = 0;
  virtual std::string GetSql(std::string_view statement, LogSink& log) = 0;
  virtual void SetRunBounds(RunBounds* bounds) = 0;
  virtual void EndRun(std::string_view script, LogSink& log) = 0;
};

// What the module offers. It lives as long as the process: Qt cannot be unloaded.
class DatabaseModule {
 public:
  virtual std::unique_ptr<DatabaseConnection> Connect(const DatabaseSettings& settings) = 0;
  // The date and the time with seconds, in the user's formats, CP1251: the stamp of a failure's line.
  virtual std::string TimeStamp() = 0;
  // The user's decimal separator, CP1251.
  virtual std::string DecimalSeparator() = 0;

 protected:
  ~DatabaseModule() = default;
};

// The module's one exported function: its DatabaseModule, or null when `interface` is not its own.
using DatabaseModuleEntry = DatabaseModule* (*)(int interface);

// The module, opened on the first call; null, with the reason in `error`, when it cannot be loaded.
// Looked for relative to the program's own folder, where it is built and installed.
DatabaseModule* LoadDatabaseModule(std::string& error);

// The three lines of a failed statement: a head, the time stamp with the message and the statement,
// and a closing line.
inline void WriteQueryFailure(LogSink& log, const std::string& head, std::string_view timeStamp,
                              std::string_view message, std::string_view statement) {
  log.LogAt(LogLevel::Error, head);
  std::string line(timeStamp);
  line += ": ";
  line += message;
  line += " ->";
  line += statement;
  log.LogAt(LogLevel::Error, line);
  log.LogAt(LogLevel::Error, texts::SqlErrorTail());
}

}  // namespace qova
