/*
 * Reads and writes files of names, one per line, and keeps ScriptList sorted without regard to
 * case. A file read is UTF-8 when a byte order mark was stripped or its bytes look like UTF-8,
 * CP1251 otherwise; a file written is CP1251 when every name survives the round trip, UTF-8
 * otherwise.
 */
#include "host/app/name_lists.h"

#include <QCollator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/atomic_file.h"
#include "host/cp1251.h"
#include "host/ini_file.h"

namespace qova {
namespace {

const QCollator& Collator() {
  static const QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  return collator;
}

bool Before(const QString& a, const QString& b) {
  const int order = Collator().compare(a, b);
  // Names equal but for case still get a fixed order.
  return order != 0 ? order < 0 : a < b;
}

}  // namespace

bool LoadNameList(const std::string& path, QStringList& names, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  const std::string file = s.str();
  const std::string_view bytes = WithoutByteOrderMark(file);
  const bool utf8 = bytes.size() != file.size() || LooksLikeUtf8(bytes);
  names.clear();
  for (std::string_view line : TextLines(bytes)) {
    const QString name = QString::fromStdString(utf8 ? std::string(line) : Cp1251ToUtf8(line));
    // Blank and whitespace-only lines are skipped; other names are kept untrimmed.
    if (!name.trimmed().isEmpty()) names.push_back(name);
  }
  return true;
}

bool SaveNameList(const std::string& path, const QStringList& names, std::string& error) {
  std::string utf8;
  for (const QString& name : names) utf8 += name.toStdString() + "\r\n";
  std::string bytes = Utf8ToCp1251(utf8);
  // A name with a character CP1251 lacks fails the round trip, and the whole file is then written
  // in UTF-8.
  if (Cp1251ToUtf8(bytes) != utf8) bytes = utf8;
  return WriteFileWhole(path, bytes, error);
}

bool ScriptList::IsSafeName(const QString& name) {
  // Absolute names and names with a ".." part are refused.
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
  for (const QString& part : name.split(QLatin1Char('/')))
    if (part == QLatin1String("..")) return false;
  return true;
}

bool ScriptList::Add(const QString& name) {
  if (!IsSafeName(name)) return false;
  names_.insert(std::upper_bound(names_.begin(), names_.end(), name, Before), name);
  return true;
}

void ScriptList::RemoveAt(int index) {
  if (index >= 0 && index < size()) names_.removeAt(index);
}

QStringList ScriptList::Assign(const QStringList& names) {
  names_.clear();
  refused_.clear();
  for (const QString& name : names)
    if (!Add(name)) refused_.push_back(name);
  return refused_;
}

QStringList ScriptList::ToSave() const {
  return names_ + refused_;
}

}  // namespace qova
