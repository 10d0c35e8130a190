#include "host/database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bytes.h"
#include "host/bot_texts.h"
#include "host/cp1251.h"
#include "host/ini_file.h"

namespace qova {
namespace {

using test::Cp;

// A failure is three lines: a head, the time stamp with the driver's message and the statement, a tail.
void ExpectFailure(const std::vector<std::string>& lines, const std::string& head,
                   std::string_view statement) {
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  EXPECT_EQ(lines[0], head);
  const std::string& middle = lines[1];
  EXPECT_NE(middle.find(": "), std::string::npos) << middle;
  const std::string tail = " ->" + std::string(statement);
  ASSERT_GE(middle.size(), tail.size());
  EXPECT_EQ(middle.substr(middle.size() - tail.size()), tail) << middle;
  EXPECT_EQ(lines[2], texts::SqlErrorTail());
}

// What every driver must do the same way: the scripts' usual round of statements and their failures.
void ExerciseDatabase(Database& db, const std::string& blobQuery) {
  LineListSink log;
  db.Sql("CREATE TABLE users (name VARCHAR(40), score INTEGER, note VARCHAR(40))", log);
  db.Sql(Cp(u8"INSERT INTO users VALUES ('Вася', 10, NULL)"), log);
  db.Sql("INSERT INTO users VALUES ('bob', 7, 'x')", log);
  ASSERT_EQ(log.lines, std::vector<std::string>{});

  EXPECT_EQ(db.GetSql("SELECT score FROM users WHERE name = 'bob'", log), "7");
  EXPECT_EQ(db.GetSql(Cp(u8"SELECT name FROM users WHERE score = 10"), log), Cp(u8"Вася"));
  EXPECT_EQ(db.GetSql(Cp(u8"SELECT note FROM users WHERE name = 'Вася'"), log), "");  // null
  EXPECT_EQ(db.GetSql("SELECT name FROM users WHERE score > 100", log), "");          // no row
  EXPECT_EQ(db.GetSql("SELECT COUNT(*) FROM users", log), "2");
  EXPECT_EQ(log.lines, std::vector<std::string>{});

  // A bad statement: logged, and the script goes on.
  const std::string bad = "INSERT INTO nowhere VALUES (1)";
  db.Sql(bad, log);
  ExpectFailure(log.lines, texts::SqlErrorHead(), bad);
  log.lines.clear();

  const std::string badQuery = "SELECT FROM WHERE";
  EXPECT_EQ(db.GetSql(badQuery, log), "");
  ExpectFailure(log.lines, texts::GetSqlErrorHead(), badQuery);
  log.lines.clear();

  // A statement without a result set is no query (it has run, though: the driver runs before it can
  // tell).
  const std::string update = "UPDATE users SET score = 8 WHERE name = 'bob'";
  EXPECT_EQ(db.GetSql(update, log), "");
  ExpectFailure(log.lines, texts::GetSqlErrorHead(), update);
  log.lines.clear();

  // The connection still works after the failures.
  EXPECT_EQ(db.GetSql("SELECT COUNT(*) FROM users", log), "2");
  EXPECT_EQ(log.lines, std::vector<std::string>{});

  // A BLOB comes back byte for byte.
  EXPECT_EQ(db.GetSql(blobQuery, log), std::string("\x00\xFF\x7F\x80", 4));

  // A transaction left open when the run ends is rolled back, once, with one line.
  db.Sql("BEGIN", log);
  db.Sql("INSERT INTO users VALUES ('tx', 1, NULL)", log);
  db.EndRun("t.pas", log);
  EXPECT_EQ(log.lines, std::vector<std::string>{texts::TransactionRolledBack() + "t.pas"});
  log.lines.clear();
  db.EndRun("t.pas", log);
  EXPECT_EQ(db.GetSql("SELECT COUNT(*) FROM users", log), "2");
  db.EndRun("t.pas", log);  // no transaction: nothing to say
  EXPECT_EQ(log.lines, std::vector<std::string>{});
}

TEST(DatabaseSettings, DefaultsAndTheDatabaseSection) {
  const DatabaseSettings none = DatabaseSettings::FromIni(IniFile::Parse("[main]\nport=1\n"));
  EXPECT_EQ(none.driver, "QSQLITE");
  EXPECT_EQ(none.name, "base.db");

  const DatabaseSettings pg = DatabaseSettings::FromIni(IniFile::Parse(
      "[main]\r\nport=1\r\n[Database]\r\nDriver = qpsql\r\nname=bot\r\nhost=db.local\r\nport=5433\r\n"
      "user=bot\r\npassword=a=b;c\r\n"));
  EXPECT_EQ(pg.driver, "QPSQL");
  EXPECT_EQ(pg.name, "bot");
  EXPECT_EQ(pg.host, "db.local");
  EXPECT_EQ(pg.port, 5433);
  EXPECT_EQ(pg.user, "bot");
  EXPECT_EQ(pg.password, "a=b;c");

  EXPECT_EQ(none.busyTimeoutMs, 2000);
  EXPECT_EQ(DatabaseSettings::FromIni(IniFile::Parse("[database]\nbusytimeout=50\n")).busyTimeoutMs, 50);

  // Whole numbers read as the settings always read them: blanks around, a sign, decimal digits only.
  const struct {
    const char* text;
    int port;
    int busy;
  } numbers[] = {
      {"x", -1, 2000},         {"+5433", 5433, 5433},   {"\t5433\v", 5433, 5433}, {"5433x", -1, 2000},
      {"0x10", -1, 2000},      {"- 5", -1, 2000},       {"-0", -1, 0},             {"0", -1, 0},
      {"65536", -1, 65536},    {"2147483647", -1, 2147483647}, {"2147483648", -1, 2000},
      {"\xC2\xA0" "5", -1, 2000},
  };
  for (const auto& n : numbers) {
    const DatabaseSettings s = DatabaseSettings::FromIni(IniFile::Parse(
        std::string("[database]\nport=") + n.text + "\nbusytimeout=" + n.text + "\n"));
    EXPECT_EQ(s.port, n.port) << n.text;
    EXPECT_EQ(s.busyTimeoutMs, n.busy) << n.text;
  }
  // Driver names are upper-cased; the database module upper-cases what is not ASCII.
  EXPECT_EQ(DatabaseSettings::FromIni(IniFile::Parse("[database]\ndriver=qSqlite\n")).driver, "QSQLITE");
}

TEST(Database, ALockedDatabaseFailsTheStatementInsteadOfWaitingForever) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  DatabaseSettings settings;
  settings.name = dir.filePath("base.db").toStdString();
  settings.busyTimeoutMs = 50;
  Database holder(settings), waiter(settings);
  LineListSink log;
  holder.Sql("CREATE TABLE t (n INTEGER)", log);
  holder.Sql("BEGIN EXCLUSIVE", log);  // another process holding the file, as far as waiter can tell
  waiter.Sql("INSERT INTO t VALUES (1)", log);
  ExpectFailure(log.lines, texts::SqlErrorHead(), "INSERT INTO t VALUES (1)");
  holder.EndRun("holder.pas", log);
}

TEST(Database, SqliteFileInTheCurrentDirectoryIsCreatedAndUsed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  {
    Database db{DatabaseSettings{}};
    ExerciseDatabase(db, "SELECT X'00FF7F80'");
  }
  EXPECT_TRUE(QFile::exists(dir.filePath("base.db")));
  {
    // The data outlives the connection.
    Database again{DatabaseSettings{}};
    LineListSink log;
    EXPECT_EQ(again.GetSql("SELECT COUNT(*) FROM users", log), "2");
  }
  QDir::setCurrent(previous);
}

TEST(Database, UnknownDriverIsLoggedAsAFailure) {
  DatabaseSettings settings;
  settings.driver = "QNOSUCH";
  Database db(settings);
  LineListSink log;
  EXPECT_EQ(db.GetSql("SELECT 1", log), "");
  ExpectFailure(log.lines, texts::GetSqlErrorHead(), "SELECT 1");
  EXPECT_NE(log.lines[1].find("QNOSUCH"), std::string::npos);
}

// Connection failures are failures of the statement that needed the connection; the driver's
// several-line explanation still makes one log line.
TEST(Database, UnreachableServerIsLoggedPerStatement) {
  DatabaseSettings settings;
  settings.driver = "QPSQL";
  settings.name = "nothing";
  settings.host = "127.0.0.1";
  settings.port = 1;
  Database db(settings);
  LineListSink log;
  db.Sql("DELETE FROM t", log);
  ExpectFailure(log.lines, texts::SqlErrorHead(), "DELETE FROM t");
}

// A real PostgreSQL server, started for this test in a temporary folder and stopped afterwards.
class PostgresServer {
 public:
  static std::string FindBinaries() {
    for (const char* dir :
         {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin", "/usr/lib/postgresql/14/bin"})
      if (std::filesystem::exists(std::string(dir) + "/initdb")) return dir;
    return {};
  }

  explicit PostgresServer(const std::string& bin) : bin_(bin) {
    char pattern[] = "/tmp/qova-pg-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    // The server refuses to run as root: it then runs as the postgres user, who must own the folder.
    asRoot_ = geteuid() == 0;
    if (asRoot_ && !Run("chown postgres:postgres " + root_)) return;
    if (!Run(As(bin_ + "/initdb -A trust -U qova -E UTF8 --locale=C.UTF-8 -D " + root_ + "/data") + " >" +
             root_ + "/initdb.log 2>&1"))
      return;
    port_ = 20000 + static_cast<int>(getpid() % 20000);
    const std::string options = "-c listen_addresses='' -k " + root_ + " -p " + std::to_string(port_);
    started_ = Run(As(bin_ + "/pg_ctl -w -t 60 -D " + root_ + "/data -l " + root_ + "/server.log -o \"" +
                      options + "\" start") +
                   " >/dev/null 2>&1");
  }

  ~PostgresServer() {
    if (started_) Run(As(bin_ + "/pg_ctl -w -D " + root_ + "/data -m fast stop") + " >/dev/null 2>&1");
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }

  bool started() const { return started_; }
  std::string log() const {
    std::ifstream in(root_ + "/initdb.log");
    std::ifstream server(root_ + "/server.log");
    return std::string(std::istreambuf_iterator<char>(in), {}) +
           std::string(std::istreambuf_iterator<char>(server), {});
  }

  DatabaseSettings Settings() const {
    DatabaseSettings s;
    s.driver = "QPSQL";
    s.name = "postgres";
    s.host = root_;  // a folder: the server's Unix socket
    s.port = port_;
    s.user = "qova";
    return s;
  }

 private:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
  std::string As(const std::string& command) const {
    return asRoot_ ? "runuser -u postgres -- " + command : command;
  }

  std::string bin_;
  std::string root_;
  bool asRoot_ = false;
  int port_ = 0;
  bool started_ = false;
};

TEST(Database, PostgresServer) {
  const std::string bin = PostgresServer::FindBinaries();
  if (bin.empty())
    GTEST_SKIP() << "no PostgreSQL server binaries (initdb, pg_ctl): install the postgresql package";
  PostgresServer server(bin);
  ASSERT_TRUE(server.started()) << server.log();
  Database db(server.Settings());
  ExerciseDatabase(db, "SELECT decode('00ff7f80', 'hex')");

  // The settings file selects the server just as the test did.
  LineListSink log;
  const DatabaseSettings s = server.Settings();
  const std::string ini = "[database]\ndriver=QPSQL\nname=postgres\nhost=" + s.host +
                          "\nport=" + std::to_string(s.port) + "\nuser=qova\n";
  Database fromIni(DatabaseSettings::FromIni(IniFile::Parse(ini)));
  EXPECT_EQ(fromIni.GetSql("SELECT name FROM users WHERE score = 8", log), "bob");
  EXPECT_EQ(log.lines, std::vector<std::string>{});

  // Dates arrive as dates here (SQLite has text only): the user's short date format, not ISO; a time
  // stamp at midnight is its date.
  const std::string date =
      Utf8ToCp1251(QLocale::system().toString(QDate(2026, 12, 13), QLocale::ShortFormat).toStdString());
  EXPECT_EQ(fromIni.GetSql("SELECT DATE '2026-12-13'", log), date);
  EXPECT_EQ(fromIni.GetSql("SELECT TIMESTAMP '2026-12-13 00:00:00'", log), date);
  EXPECT_TRUE(fromIni.GetSql("SELECT TIMESTAMP '2026-12-13 07:40:22'", log).starts_with(date + " "));
  EXPECT_EQ(log.lines, std::vector<std::string>{});

  // The server ends a statement that outlasts the bot's script time limit: the bot never waits on it
  // for ever.
  DatabaseSettings bounded = server.Settings();
  bounded.statementTimeoutMs = 300;
  Database withTimeout(bounded);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(withTimeout.GetSql("SELECT pg_sleep(30)::text", log), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[1].find("statement timeout"), std::string::npos) << log.lines[1];

  // A stop requested meanwhile (SIGTERM) cancels the statement at once, and the run is told.
  static std::atomic<bool> stop{false};
  struct StopBounds : RunBounds {
    bool MustEnd() override { return stop.load(); }
    void StatementCutShort() override { ++cutShort; }
    std::size_t ValueRoom() override { return SIZE_MAX; }
    bool StopRequested() const override { return stop.load(); }
    int cutShort = 0;
  } bounds;
  Database stoppable(server.Settings());
  stoppable.SetRunBounds(&bounds);
  log.lines.clear();
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const auto stopStart = std::chrono::steady_clock::now();
  stoppable.Sql("SELECT pg_sleep(30)", log);
  const auto stopTook = std::chrono::steady_clock::now() - stopStart;
  stopper.join();
  stop = false;
  EXPECT_LT(stopTook, std::chrono::seconds(5));
  EXPECT_EQ(bounds.cutShort, 1);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[1].find("cancel"), std::string::npos) << log.lines[1];
}

}  // namespace
}  // namespace qova
