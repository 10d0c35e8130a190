// Watches the bot's list and settings files for edits on disk and calls back once a burst of changes
// has settled: an editor that saves in several steps (write a copy, rename it over, touch it) gives one
// reload, not three. The folders are watched too, since a file renamed over the old one is a new file
// that a watch on the old one no longer sees.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace qova {

class SettingsWatcher : public QObject {
 public:
  static constexpr int kSettleMilliseconds = 300;

  SettingsWatcher(QStringList files, std::function<void()> onChanged);
  // Calls back after the settling time, as if a file had changed (a reload that had to wait).
  void Later() { settle_.start(); }

 private:
  void Rewatch();

  QStringList files_;
  std::function<void()> onChanged_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
};

}  // namespace qova
