// The database module: Qt SQL behind the boundary of database_module.h, and the user's locale formats.
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include <dlfcn.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include "host/bot_texts.h"
#include "host/cp1251.h"
#include "host/database_module.h"
#include "host/general_number.h"

namespace qova {
namespace {

// PQtransactionStatus from the PostgreSQL client library that Qt's driver has loaded with itself, or
// null where it is not loaded. The module does not link the library: it and the twenty libraries it
// needs would be loaded with every SQLite database too.
decltype(&PQtransactionStatus) PostgresTransactionStatus() {
  static std::atomic<decltype(&PQtransactionStatus)> found{nullptr};
  if (auto known = found.load()) return known;
  void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  // The handle stays open: the function must outlive the driver's own hold on the library.
  auto function = reinterpret_cast<decltype(&PQtransactionStatus)>(dlsym(library, "PQtransactionStatus"));
  found.store(function);
  return function;
}

// The client library's cancel request, looked up as PQtransactionStatus is: a statement waiting on
// the server is ended from another thread, the one thing libpq lets another thread do.
struct PostgresCancel {
  decltype(&PQgetCancel) get = nullptr;
  decltype(&PQcancel) cancel = nullptr;
  decltype(&PQfreeCancel) free = nullptr;
  explicit operator bool() const { return get && cancel && free; }
};
// Asked only once a PostgreSQL connection is open, so the library is there; the bot's one thread asks.
const PostgresCancel& PostgresCancelFunctions() {
  static PostgresCancel functions;
  if (functions) return functions;
  void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return functions;
  // The handle stays open, as for PQtransactionStatus.
  functions.get = reinterpret_cast<decltype(&PQgetCancel)>(dlsym(library, "PQgetCancel"));
  functions.cancel = reinterpret_cast<decltype(&PQcancel)>(dlsym(library, "PQcancel"));
  functions.free = reinterpret_cast<decltype(&PQfreeCancel)>(dlsym(library, "PQfreeCancel"));
  return functions;
}

// While a statement waits on a PostgreSQL server, a watcher thread asks for its cancel when a stop is
// requested (the executor's StopRequest, raised on SIGTERM): the server's statement_timeout bounds the wait by the time
// limit, but a bot asked to stop should not wait that long.
class PostgresStopWatch {
 public:
  PostgresStopWatch(void* connection, RunBounds* bounds, bool& cancelled) : cancelled_(cancelled) {
    if (!connection || !bounds) return;
    const PostgresCancel& pq = PostgresCancelFunctions();
    if (!pq) return;
    request_ = pq.get(static_cast<PGconn*>(connection));
    if (!request_) return;
    watcher_ = std::thread([this, &pq, bounds] {
      std::unique_lock lock(mutex_);
      while (!done_) {
        if (bounds->StopRequested()) {
          char error[256];
          if (pq.cancel(request_, error, sizeof error)) cancelled_ = true;  // read after the join
          return;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
  }
  ~PostgresStopWatch() {
    if (watcher_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        done_ = true;
      }
      wake_.notify_one();
      watcher_.join();
    }
    if (request_) PostgresCancelFunctions().free(request_);
  }
  PostgresStopWatch(const PostgresStopWatch&) = delete;
  PostgresStopWatch& operator=(const PostgresStopWatch&) = delete;

 private:
  bool& cancelled_;
  PGcancel* request_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread watcher_;
};

// The user's decimal separator, CP1251.
std::string DecimalSeparator() {
  return Utf8ToCp1251(QLocale::system().decimalPoint().toStdString());
}

QString FromCp1251(std::string_view text) {
  return QString::fromStdString(Cp1251ToUtf8(text));
}
std::string ToCp1251(const QString& text) {
  return Utf8ToCp1251(text.toStdString());
}

// The date and the time with seconds, in the user's formats. Qt's long time format carries the time
// zone, which the log has never shown, so it is dropped.
QString Now() {
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QLatin1Char('t'));
  return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         now.time().toString(timeFormat.trimmed());
}

// A value as the user reads it: numbers with the locale's decimal separator (no grouping, as the
// timing line writes them), dates and times in the locale's short date and long time formats.
QString UserText(const QVariant& value) {
  const QLocale locale = QLocale::system();
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat = timeFormat.remove(QLatin1Char('t')).trimmed();  // the time zone, which the bot never shows
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::fromStdString(Cp1251ToUtf8(FormatGeneral(value.toDouble(), DecimalSeparator())));
    case QMetaType::QDate:
      return locale.toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
      return value.toTime().toString(timeFormat);
    case QMetaType::QDateTime: {
      const QDateTime moment = value.toDateTime();
      // Midnight is a plain date, as a date column read into a date-and-time value shows it.
      if (moment.time() == QTime(0, 0)) return locale.toString(moment.date(), QLocale::ShortFormat);
      return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
             moment.time().toString(timeFormat);
    }
    default:
      return value.toString();
  }
}

// The driver's text for a failed statement, or our own when the driver gave none. Drivers wrap their
// messages over several lines; the log shows a failure as three lines, so the message is made one.
QString ErrorText(const QSqlError& error) {
  const QString text = error.text().simplified();
  return text.isEmpty() ? FromCp1251(texts::QueryFailed()) : text;
}

// The statement as the bot has always sent it: one line with four trailing spaces, which no SQL dialect
// minds.
QString StatementText(std::string_view statement) {
  return FromCp1251(statement) + QStringLiteral("    ");
}

void LogFailure(LogSink& log, const std::string& head, const QString& message, std::string_view statement) {
  WriteQueryFailure(log, head, ToCp1251(Now()), ToCp1251(message), statement);
}

// The settings as Qt takes them. The driver's name is upper-cased whole, as the settings file's reader
// did when it was Qt's: it upper-cases ASCII letters only.
struct QtSettings {
  explicit QtSettings(const DatabaseSettings& s)
      : driver(QString::fromStdString(s.driver).toUpper()),
        name(QString::fromStdString(s.name)),
        host(QString::fromStdString(s.host)),
        port(s.port),
        busyTimeoutMs(s.busyTimeoutMs),
        statementTimeoutMs(s.statementTimeoutMs),
        user(QString::fromStdString(s.user)),
        password(QString::fromStdString(s.password)) {}
  QString driver;
  QString name;
  QString host;
  int port;
  int busyTimeoutMs;
  int statementTimeoutMs;
  QString user;
  QString password;
};

class QtDatabase final : public DatabaseConnection {
 public:
  explicit QtDatabase(const DatabaseSettings& settings);
  ~QtDatabase() override;
  QtDatabase(const QtDatabase&) = delete;
  QtDatabase& operator=(const QtDatabase&) = delete;

  void Sql(std::string_view statement, LogSink& log) override;
  std::string GetSql(std::string_view query, LogSink& log) override;
  void SetRunBounds(RunBounds* bounds) override { bounds_ = bounds; }
  void EndRun(std::string_view script, LogSink& log) override;

 private:
  struct Connection {
    QSqlDatabase db;
  };
  // Opens the connection on first use and again after it was lost; returns the error text on failure.
  bool EnsureOpen(QString& error);
  // A statement text with a zero byte would be cut there by the driver and run as something else.
  bool Refused(std::string_view statement, const std::string& head, LogSink& log);
  bool InTransaction() const;
  // The SQLite handle (PostgreSQL's PGconn) of the open connection, or null for other drivers.
  sqlite3* SqliteHandle() const;
  void* PostgresHandle() const;
  // Lets the progress handler end SQLite statements for the run's bounds.
  void WatchSqlite();
  static int OnSqliteProgress(void* self);
  // After a failed statement: tells the run when its bounds cut the statement short.
  void AfterFailure();

  RunBounds* bounds_ = nullptr;
  // The statement in progress was ended for the run's bounds (SQLite's progress handler, or the cancel
  // request of PostgreSQL's watcher, which sets it before its thread is joined).
  bool interrupted_ = false;

  QtSettings settings_;
  QString connectionName_;
  std::unique_ptr<Connection> connection_;
  bool usedSinceRunStart_ = false;
};

}  // namespace

QtDatabase::QtDatabase(const DatabaseSettings& settings) : settings_(settings) {
  // Each object gets its own connection name, so tests and benchmarks may hold several at once.
  static std::atomic<int> counter{0};
  connectionName_ = QStringLiteral("qova-bot-%1").arg(counter.fetch_add(1));
}

QtDatabase::~QtDatabase() {
  if (!connection_) return;
  connection_->db.close();
  connection_.reset();  // the handle must be gone before the connection is removed
  QSqlDatabase::removeDatabase(connectionName_);
}

bool QtDatabase::EnsureOpen(QString& error) {
  if (!connection_) {
    if (!QSqlDatabase::isDriverAvailable(settings_.driver)) {
      error = QStringLiteral("Driver not loaded: %1").arg(settings_.driver);
      return false;
    }
    connection_ = std::make_unique<Connection>();
    connection_->db = QSqlDatabase::addDatabase(settings_.driver, connectionName_);
    connection_->db.setDatabaseName(settings_.name);
    if (!settings_.host.isEmpty()) connection_->db.setHostName(settings_.host);
    if (settings_.port > 0) connection_->db.setPort(settings_.port);
    if (!settings_.user.isEmpty()) connection_->db.setUserName(settings_.user);
    if (!settings_.password.isEmpty()) connection_->db.setPassword(settings_.password);
    if (settings_.driver == QLatin1String("QSQLITE"))
      connection_->db.setConnectOptions(
          QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.busyTimeoutMs));
  }
  if (connection_->db.isOpen()) return true;
  if (connection_->db.open()) {
    if (settings_.driver == QLatin1String("QPSQL")) {
      QSqlQuery(connection_->db).exec(QStringLiteral("SET lock_timeout = %1").arg(settings_.busyTimeoutMs));
      if (settings_.statementTimeoutMs > 0)
        QSqlQuery(connection_->db)
            .exec(QStringLiteral("SET statement_timeout = %1").arg(settings_.statementTimeoutMs));
    }
    WatchSqlite();
    return true;
  }
  error = ErrorText(connection_->db.lastError());
  return false;
}

bool QtDatabase::Refused(std::string_view statement, const std::string& head, LogSink& log) {
  if (statement.find('\0') == std::string_view::npos) return false;
  WriteQueryFailure(log, head, ToCp1251(Now()), texts::ZeroByteInStatement(), statement);
  return true;
}

namespace {
// The client library's pointer that a Qt handle holds (sqlite3*, PGconn*, sqlite3_stmt*), or null.
void* NativePointer(const QVariant& handle) {
  if (!handle.isValid() || !(handle.metaType().flags() & QMetaType::IsPointer)) return nullptr;
  return *static_cast<void* const*>(handle.constData());
}

// SQLite steps between two calls of the progress handler: a few microseconds of work, so that a run's
// end is noticed at once while the check costs nothing measurable.
constexpr int kProgressSteps = 1000;
}  // namespace

sqlite3* QtDatabase::SqliteHandle() const {
  if (!connection_ || !connection_->db.isOpen() || settings_.driver != QLatin1String("QSQLITE"))
    return nullptr;
  return static_cast<sqlite3*>(NativePointer(connection_->db.driver()->handle()));
}

void* QtDatabase::PostgresHandle() const {
  if (!connection_ || !connection_->db.isOpen() || settings_.driver != QLatin1String("QPSQL")) return nullptr;
  return NativePointer(connection_->db.driver()->handle());
}

int QtDatabase::OnSqliteProgress(void* self) {
  auto* db = static_cast<QtDatabase*>(self);
  if (!db->bounds_ || !db->bounds_->MustEnd()) return 0;
  db->interrupted_ = true;
  return 1;  // SQLite ends the statement with SQLITE_INTERRUPT
}

void QtDatabase::WatchSqlite() {
  if (sqlite3* handle = SqliteHandle())
    sqlite3_progress_handler(handle, kProgressSteps, &OnSqliteProgress, this);
}

void QtDatabase::AfterFailure() {
  if (!interrupted_) return;
  interrupted_ = false;
  if (bounds_) bounds_->StatementCutShort();
}

bool QtDatabase::InTransaction() const {
  if (!connection_ || !connection_->db.isOpen()) return false;
  // Both drivers hand out their client library's connection pointer (sqlite3*, PGconn*).
  void* native = NativePointer(connection_->db.driver()->handle());
  if (!native) return false;
  if (settings_.driver == QLatin1String("QSQLITE"))
    return sqlite3_get_autocommit(static_cast<sqlite3*>(native)) == 0;
  if (settings_.driver == QLatin1String("QPSQL")) {
    const auto transactionStatus = PostgresTransactionStatus();
    if (!transactionStatus) return false;
    const PGTransactionStatusType status = transactionStatus(static_cast<PGconn*>(native));
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  }
  return false;
}

void QtDatabase::EndRun(std::string_view script, LogSink& log) {
  if (!usedSinceRunStart_) return;
  usedSinceRunStart_ = false;
  if (!InTransaction()) return;
  QSqlQuery rollback(connection_->db);
  if (!rollback.exec(QStringLiteral("ROLLBACK"))) {
    LogFailure(log, texts::SqlErrorHead(), ErrorText(rollback.lastError()), "ROLLBACK");
    return;
  }
  log.LogAt(LogLevel::Warning, texts::TransactionRolledBack() + std::string(script));
}

void QtDatabase::Sql(std::string_view statement, LogSink& log) {
  if (Refused(statement, texts::SqlErrorHead(), log)) return;
  usedSinceRunStart_ = true;
  interrupted_ = false;
  QString error;
  if (EnsureOpen(error)) {
    QSqlQuery query(connection_->db);
    bool ok;
    {
      const PostgresStopWatch watch(PostgresHandle(), bounds_, interrupted_);
      ok = query.exec(StatementText(statement));
    }
    if (ok) return;
    error = ErrorText(query.lastError());
  }
  LogFailure(log, texts::SqlErrorHead(), error, statement);
  AfterFailure();
}

namespace {

// Lowers SQLite's largest string or BLOB to what the run may still take, for one query: a value beyond
// it fails inside SQLite before anything is copied, where SQLite would otherwise build it whole and
// Qt copy it twice over.
class SqliteLengthLimit {
 public:
  SqliteLengthLimit(sqlite3* handle, std::size_t room) : handle_(handle) {
    if (!handle_) return;
    previous_ = sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, -1);
    if (room < static_cast<std::size_t>(previous_)) {
      sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, static_cast<int>(room));
      lowered_ = true;
    }
  }
  ~SqliteLengthLimit() {
    if (lowered_) sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, previous_);
  }
  SqliteLengthLimit(const SqliteLengthLimit&) = delete;
  SqliteLengthLimit& operator=(const SqliteLengthLimit&) = delete;

  // The query failed for a value beyond the lowered limit.
  bool Exceeded() const { return lowered_ && (sqlite3_errcode(handle_) & 0xFF) == SQLITE_TOOBIG; }

 private:
  sqlite3* handle_;
  int previous_ = 0;
  bool lowered_ = false;
};

}  // namespace

std::string QtDatabase::GetSql(std::string_view statement, LogSink& log) {
  if (Refused(statement, texts::GetSqlErrorHead(), log)) return {};
  usedSinceRunStart_ = true;
  interrupted_ = false;
  const std::size_t room = bounds_ ? bounds_->ValueRoom() : SIZE_MAX;
  QString error;
  if (EnsureOpen(error)) {
    QSqlQuery query(connection_->db);
    query.setForwardOnly(true);
    const SqliteLengthLimit limit(SqliteHandle(), room);
    bool ok;
    {
      const PostgresStopWatch watch(PostgresHandle(), bounds_, interrupted_);
      ok = query.exec(StatementText(statement));
    }
    if (!ok) {
      if (limit.Exceeded()) throw std::bad_alloc();
      error = ErrorText(query.lastError());
    } else if (!query.isSelect()) {
      // A statement without a result set cannot give a first field: the caller asked for the wrong
      // thing, and is told so as for any other failed query.
      error = QStringLiteral("The statement does not return a result set");
    } else {
      std::string result;
      if (query.next() && query.record().count() > 0) {
        const QVariant value = query.value(0);
        // Other drivers have the value in memory by now; it is at least not copied again.
        if (value.typeId() == QMetaType::QByteArray) {
          const QByteArray bytes = value.toByteArray();  // a BLOB: its bytes are the script's string
          if (static_cast<std::size_t>(bytes.size()) > room) throw std::bad_alloc();
          result.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        } else if (!value.isNull()) {
          const QString text = UserText(value);
          if (static_cast<std::size_t>(text.size()) > room) throw std::bad_alloc();
          result = ToCp1251(text);
        }
      }
      return result;
    }
  }
  LogFailure(log, texts::GetSqlErrorHead(), error, statement);
  AfterFailure();
  return {};
}

namespace {

class QtDatabaseModule final : public DatabaseModule {
 public:
  std::unique_ptr<DatabaseConnection> Connect(const DatabaseSettings& settings) override {
    return std::make_unique<QtDatabase>(settings);
  }
  std::string TimeStamp() override { return ToCp1251(Now()); }
  std::string DecimalSeparator() override { return qova::DecimalSeparator(); }
};

// Qt SQL finds its drivers through the application object. A program without one (the command-line
// tools) gets one here, once, kept until the process ends: every connection needs it.
void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char* argv[] = {program_invocation_name, nullptr};
  static QCoreApplication* application = new QCoreApplication(argc, argv);
  static_cast<void>(application);
}

}  // namespace
}  // namespace qova

extern "C" __attribute__((visibility("default"))) qova::DatabaseModule* QovaDatabaseModule(int interface) {
  if (interface != qova::kDatabaseModuleInterface) return nullptr;
  qova::EnsureApplication();
  static qova::QtDatabaseModule module;
  return &module;
}
