#include "host/database.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>

#include "host/bot_texts.h"
#include "host/cp1251.h"
#include "host/ini_file.h"

namespace qova {
namespace {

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
  log.LogLine(head);
  std::string line = ToCp1251(Now() + QStringLiteral(": "));
  line += message;
  line += " ->";
  line += statement;
  log.LogLine(line);
  log.LogLine(texts::SqlErrorTail());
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
  }
  if (connection_->db.isOpen()) return true;
  if (connection_->db.open()) return true;
  error = ErrorText(connection_->db.lastError());
  return false;
}

void Database::sql(std::string_view statement, LogSink& log) {
  QString error;
  if (EnsureOpen(error)) {
    QSqlQuery query(connection_->db);
    if (query.exec(StatementText(statement))) return;
    error = ErrorText(query.lastError());
  }
  LogFailure(log, texts::SqlErrorHead(), error, statement);
}

std::string Database::getsql(std::string_view statement, LogSink& log) {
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
        if (!value.isNull()) result = ToCp1251(value.toString());
      }
      return result;
    }
  }
  LogFailure(log, texts::GetSqlErrorHead(), error, statement);
  return {};
}

}  // namespace qova
