#include "host/database.h"

#include <ctime>
#include <optional>

#include "host/bot_texts.h"
#include "host/database_module.h"
#include "host/ini_file.h"

namespace qova {
namespace {

// Only ASCII letters: the database module upper-cases the whole name again, Unicode and all, before
// it asks Qt for the driver, and every driver name is ASCII.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A whole number as the settings have always read it: blanks around it, a sign, decimal digits, and
// nothing beyond the range of int.
std::optional<int> ParseInt(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

// The stamp of a failure's line when the database module, which knows the user's formats, is missing.
std::string FallbackTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

void LogQueryFailure(LogSink& log, const std::string& head, std::string_view message,
                     std::string_view statement) {
  std::string ignored;
  DatabaseModule* module = LoadDatabaseModule(ignored);
  WriteQueryFailure(log, head, module ? module->TimeStamp() : FallbackTimeStamp(), message, statement);
}

DatabaseSettings DatabaseSettings::FromIni(const IniFile& ini) {
  DatabaseSettings s;
  const char* section = "database";
  if (!ini.HasSection(section)) return s;
  const auto get = [&](const char* key) -> std::optional<std::string> {
    auto value = ini.Value(section, key);
    if (value && !value->empty()) return std::string(*value);
    return std::nullopt;
  };
  if (auto driver = get("driver")) s.driver = AsciiUpper(*driver);
  if (auto name = get("name")) s.name = *name;
  if (auto host = get("host")) s.host = *host;
  if (auto user = get("user")) s.user = *user;
  if (auto password = get("password")) s.password = *password;
  if (auto text = get("port"))
    if (auto port = ParseInt(*text); port && *port > 0 && *port < 65536) s.port = *port;
  if (auto text = get("busytimeout"))
    if (auto busy = ParseInt(*text); busy && *busy >= 0) s.busyTimeoutMs = *busy;
  return s;
}

Database::Database(DatabaseSettings settings) : settings_(std::move(settings)) {}

Database::~Database() = default;

DatabaseConnection* Database::Connection(const std::string& head, std::string_view statement, LogSink& log) {
  if (connection_) return connection_.get();
  std::string error;
  DatabaseModule* module = LoadDatabaseModule(error);
  if (!module) {
    WriteQueryFailure(log, head, FallbackTimeStamp(), error, statement);
    return nullptr;
  }
  connection_ = module->Connect(settings_);
  connection_->SetRunBounds(bounds_);
  return connection_.get();
}

void Database::Sql(std::string_view statement, LogSink& log) {
  if (DatabaseConnection* connection = Connection(texts::SqlErrorHead(), statement, log))
    connection->Sql(statement, log);
}

std::string Database::GetSql(std::string_view query, LogSink& log) {
  if (DatabaseConnection* connection = Connection(texts::GetSqlErrorHead(), query, log))
    return connection->GetSql(query, log);
  return {};
}

void Database::SetRunBounds(RunBounds* bounds) {
  bounds_ = bounds;
  if (connection_) connection_->SetRunBounds(bounds);
}

void Database::EndRun(std::string_view script, LogSink& log) {
  // Nothing was asked of a database that was never opened.
  if (connection_) connection_->EndRun(script, log);
}

}  // namespace qova
