// The two lists the bot keeps in files: the script list (Scripts/Scripts.list) and the skin names
// (Skins/SkinList.txt). One name per line.
//
// Files are read as CP1251, or as UTF-8 when they start with a byte-order mark or are valid UTF-8 with
// non-ASCII text (an editor on this system saves so), with CR LF, LF or CR line ends. They are written
// as CP1251 with CR LF, as the bot has always kept them, unless a name has no place in that code page,
// in which case UTF-8 keeps it whole. Blank lines are no names.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace qova {

// The lines of a list file; false, with `error`, when it cannot be read.
bool LoadNameList(const std::string& path, QStringList& names, std::string& error);
bool SaveNameList(const std::string& path, const QStringList& names, std::string& error);

// The script list: always sorted, case-insensitively, in the locale's order.
class ScriptList {
 public:
  const QStringList& names() const { return names_; }
  int size() const { return static_cast<int>(names_.size()); }

  void Clear() { names_.clear(); }
  // Sorted in. A name that would reach outside the Scripts folder is refused (false).
  bool Add(const QString& name);
  void RemoveAt(int index);
  // Replaces the list; returns the names refused.
  QStringList Assign(const QStringList& names);
  // What the list file gets: the list, then the names refused from the file it was loaded from. Those
  // are the operator's lines, kept for the operator to mend, not the bot's to delete.
  QStringList ToSave() const;

  // Scripts come only from the Scripts folder: no absolute path, no "..".
  static bool IsSafeName(const QString& name);

 private:
  QStringList names_;
  QStringList refused_;
};

}  // namespace qova
