// The bot's database, reached by scripts through `sql` and `getsql`.
//
// By default an SQLite file `base.db` in the current directory, created on first use. A `[database]`
// section of the settings file selects any other Qt SQL driver (a PostgreSQL server shared by several
// bots, for instance). Statements and results are CP1251 on the script's side and Unicode on the
// database's side; the conversion happens here.
//
// Failures never reach the script: they are written to the log as three lines and the script goes on.
//
// The work is done by the database module (database_module.h), opened on the first statement; this
// side holds the settings and needs no Qt.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "host/log_sink.h"

namespace qova {

class DatabaseConnection;
class IniFile;

// The three log lines of a failed statement: a head, the date and time with the message (CP1251) and
// the statement, and a closing line.
void LogQueryFailure(LogSink& log, const std::string& head, std::string_view message,
                     std::string_view statement);

// What the run that issues statements allows them: the database asks while a statement runs whether the
// run must end (its time is spent, or a stop was requested), and how large a value it may hand back.
// The run cycle provides one for each run; without one, statements are bounded by nothing but the
// driver's own settings.
class RunBounds {
 public:
  virtual ~RunBounds() = default;
  // Asked every few thousand steps of a statement (SQLite) and before each one: true ends it.
  virtual bool MustEnd() = 0;
  // A statement was cut short because MustEnd said so: the run ends as when its time is spent.
  virtual void StatementCutShort() = 0;
  // Bytes a value handed to the run may take at most.
  virtual std::size_t ValueRoom() = 0;
  // Whether a stop was requested from outside the run. Unlike the others, asked from another thread
  // (the one that cancels a statement waiting on a database server).
  virtual bool StopRequested() const = 0;
};

// Texts in UTF-8.
struct DatabaseSettings {
  std::string driver = "QSQLITE";  // upper case
  std::string name = "base.db";
  std::string host;
  int port = -1;  // the driver's default
  // How long a statement waits for a database locked by another process before it fails.
  int busyTimeoutMs = 2000;
  // Longest a statement may run on a database server (PostgreSQL's statement_timeout), so that a script
  // cannot leave the bot waiting beyond its own time limit; 0: the server's setting. The bot sets it to
  // its script time limit; SQLite runs in the process and is stopped through RunBounds instead.
  int statementTimeoutMs = 0;
  std::string user;
  std::string password;

  // The `[database]` section (keys driver, name, host, port, user, password); defaults for what is
  // missing, and the SQLite file when the section is absent.
  static DatabaseSettings FromIni(const IniFile& ini);
};

class Database {
 public:
  explicit Database(DatabaseSettings settings);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs a statement that returns no rows. Errors go to `log`.
  void Sql(std::string_view statement, LogSink& log);
  // Runs a query and returns the first field of its first row: text in CP1251, a BLOB byte for byte;
  // empty when there is no row, the field is null, or the query failed (the failure goes to `log`).
  // Throws std::bad_alloc, copying nothing, when the value is larger than the run's bounds allow.
  std::string GetSql(std::string_view query, LogSink& log);

  // The bounds of the run in progress, or null between runs. Not owned.
  void SetRunBounds(RunBounds* bounds);

  // Called when a script's run ends. A transaction the script began and left open (it died of an error
  // or forgot COMMIT) is rolled back, with one log line naming `script`: otherwise every later script's
  // writes would join it and be lost when the bot exits, and the file would stay locked meanwhile.
  // Known for SQLite and PostgreSQL; other drivers are left as they are.
  void EndRun(std::string_view script, LogSink& log);

  const DatabaseSettings& settings() const { return settings_; }

 private:
  // The connection, made through the database module on first use; null, the failure logged as the
  // statement's, when the module cannot be loaded.
  DatabaseConnection* Connection(const std::string& head, std::string_view statement, LogSink& log);

  DatabaseSettings settings_;
  RunBounds* bounds_ = nullptr;
  std::unique_ptr<DatabaseConnection> connection_;
};

}  // namespace qova
