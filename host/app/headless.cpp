/*
 * Turns log levels into names and back, tells whether a descriptor is the journal's stream, and
 * writes HeadlessView's lines. LogAt drops lines above the chosen level, writes a priority prefix
 * or a time stamp with the level's name, converts the CP1251 text to UTF-8 and flushes each line.
 */
#include "host/app/headless.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QString>
#include <cstdlib>
#include <ostream>

#include "host/cp1251.h"

namespace qova {

std::optional<LogLevel> ParseLogLevel(std::string_view name) {
  // Trimmed and lowercased first, so " Warning " matches "warning"; the names compared are
  // LogLevelName's own, so the two cannot drift apart.
  const QString text = QString::fromUtf8(name.data(), static_cast<int>(name.size())).trimmed().toLower();
  for (const LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug})
    if (text == QLatin1String(LogLevelName(level))) return level;
  return std::nullopt;
}

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
    case LogLevel::Debug: return "debug";
  }
  // Reached only for a value outside the four enumerators, which then reads as info.
  return "info";
}

bool IsJournalStream(int fd) {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (!value || !*value) return false;
  unsigned long long device = 0, inode = 0;
  char* end = nullptr;
  device = std::strtoull(value, &end, 10);
  // "8:1234" gives device 8 and inode 1234; a missing colon, an empty number or anything after the
  // inode means not the journal.
  if (end == value || *end != ':') return false;
  const char* inodeText = end + 1;
  inode = std::strtoull(inodeText, &end, 10);
  if (end == inodeText || *end) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  return info.st_dev == device && info.st_ino == inode;
}

HeadlessView::HeadlessView(std::ostream& out, bool journal) : out_(out), journal_(journal) {}

void HeadlessView::LogAt(LogLevel level, std::string_view cp1251) {
  // Needs the enumerators' values to rise from error to debug: a line is dropped when its value is
  // above the chosen level's.
  if (static_cast<int>(level) > static_cast<int>(level_)) return;
  if (journal_) {
    out_ << '<' << static_cast<int>(level) << '>';
  } else {
    out_ << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() << ' '
         << LogLevelName(level) << ": ";
  }
  out_ << Cp1251ToUtf8(cp1251) << '\n';
  out_.flush();  // whole before anything else reaches the terminal (a datagram line, a question)
}

}  // namespace qova
