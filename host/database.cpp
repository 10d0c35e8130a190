#include "host/database.h"

#include "host/general_number.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>

#include <dlfcn.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include "host/bot_texts.h"
#include "host/cp1251.h"
#include "host/ini_file.h"

namespace qova {
namespace {

// PQtransactionStatus from the PostgreSQL client library that Qt's driver has loaded with itself, or
// null where it is not loaded. The program does not link the library: it and the twenty libraries it
// needs would be loaded on every start, a good part of a one-script run's time.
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
      return QString::fromStdString(Cp1251ToUtf8(FormatGeneral(value.toDouble(), UserDecimalSeparator())));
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
  LogQueryFailure(log, head, ToCp1251(message), statement);
}

}  // namespace

void LogQueryFailure(LogSink& log, const std::string& head, std::string_view message,
                     std::string_view statement) {
  log.LogAt(LogLevel::Error, head);
  std::string line = ToCp1251(Now() + QStringLiteral(": "));
  line += message;
  line += " ->";
  line += statement;
  log.LogAt(LogLevel::Error, line);
  log.LogAt(LogLevel::Error, texts::SqlErrorTail());
}

DatabaseSettings DatabaseSettings::FromIni(const IniFile& ini) {
  DatabaseSettings s;
  const char* section = "database";
  if (!ini.HasSection(section)) return s;
  const auto get = [&](const char* key, const QString& fallback) {
    const auto value = ini.Value(section, key);
    return value && !value->empty() ? QString::fromStdString(*value) : fallback;
  };
  s.driver = get("driver", s.driver).toUpper();
  s.name = get("name", s.name);
  s.host = get("host", s.host);
  s.user = get("user", s.user);
  s.password = get("password", s.password);
  bool ok = false;
  const int port = get("port", QString()).toInt(&ok);
  if (ok && port > 0 && port < 65536) s.port = port;
  const int busy = get("busytimeout", QString()).toInt(&ok);
  if (ok && busy >= 0) s.busyTimeoutMs = busy;
  return s;
}

struct Database::Connection {
  QSqlDatabase db;
};

Database::Database(DatabaseSettings settings) : settings_(std::move(settings)) {
  // Each object gets its own connection name, so tests and benchmarks may hold several at once.
  static std::atomic<int> counter{0};
  connectionName_ = QStringLiteral("qova-bot-%1").arg(counter.fetch_add(1));
}

Database::~Database() {
  if (!connection_) return;
  connection_->db.close();
  connection_.reset();  // the handle must be gone before the connection is removed
  QSqlDatabase::removeDatabase(connectionName_);
}

bool Database::EnsureOpen(QString& error) {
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
    if (settings_.driver == QLatin1String("QPSQL"))
      QSqlQuery(connection_->db).exec(QStringLiteral("SET lock_timeout = %1").arg(settings_.busyTimeoutMs));
    return true;
  }
  error = ErrorText(connection_->db.lastError());
  return false;
}

bool Database::Refused(std::string_view statement, const std::string& head, LogSink& log) {
  if (statement.find('\0') == std::string_view::npos) return false;
  LogQueryFailure(log, head, texts::ZeroByteInStatement(), statement);
  return true;
}

bool Database::InTransaction() const {
  if (!connection_ || !connection_->db.isOpen()) return false;
  // Both drivers hand out their client library's connection pointer (sqlite3*, PGconn*).
  const QVariant handle = connection_->db.driver()->handle();
  if (!handle.isValid() || !(handle.metaType().flags() & QMetaType::IsPointer)) return false;
  void* native = *static_cast<void* const*>(handle.constData());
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

void Database::EndRun(std::string_view script, LogSink& log) {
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

void Database::Sql(std::string_view statement, LogSink& log) {
  if (Refused(statement, texts::SqlErrorHead(), log)) return;
  usedSinceRunStart_ = true;
  QString error;
  if (EnsureOpen(error)) {
    QSqlQuery query(connection_->db);
    if (query.exec(StatementText(statement))) return;
    error = ErrorText(query.lastError());
  }
  LogFailure(log, texts::SqlErrorHead(), error, statement);
}

std::string Database::GetSql(std::string_view statement, LogSink& log) {
  if (Refused(statement, texts::GetSqlErrorHead(), log)) return {};
  usedSinceRunStart_ = true;
  QString error;
  if (EnsureOpen(error)) {
    QSqlQuery query(connection_->db);
    query.setForwardOnly(true);
    if (!query.exec(StatementText(statement))) {
      error = ErrorText(query.lastError());
    } else if (!query.isSelect()) {
      // A statement without a result set cannot give a first field: the caller asked for the wrong
      // thing, and is told so as for any other failed query.
      error = QStringLiteral("The statement does not return a result set");
    } else {
      std::string result;
      if (query.next() && query.record().count() > 0) {
        const QVariant value = query.value(0);
        if (value.typeId() == QMetaType::QByteArray) {
          const QByteArray bytes = value.toByteArray();  // a BLOB: its bytes are the script's string
          result.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        } else if (!value.isNull()) {
          result = ToCp1251(UserText(value));
        }
      }
      return result;
    }
  }
  LogFailure(log, texts::GetSqlErrorHead(), error, statement);
  return {};
}

}  // namespace qova
