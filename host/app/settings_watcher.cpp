/*
 * Turns file and folder change events into one callback: each event restarts a single-shot timer,
 * so the callback runs once, kSettleMilliseconds after the last event of a burst, with the watches
 * renewed first.
 */
#include "host/app/settings_watcher.h"

#include <QFileInfo>

namespace qova {

SettingsWatcher::SettingsWatcher(QStringList files, std::function<void()> onChanged)
    : files_(std::move(files)), onChanged_(std::move(onChanged)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  QObject::connect(&settle_, &QTimer::timeout, this, [this] {
    Rewatch();
    if (onChanged_) onChanged_();
  });
  const auto changed = [this](const QString&) {
    Rewatch();
    settle_.start();
  };
  QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
  Rewatch();
}

void SettingsWatcher::Rewatch() {
  const QStringList watched = watcher_.files() + watcher_.directories();
  for (const QString& file : files_) {
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!watched.contains(folder) && QFileInfo(folder).isDir()) watcher_.addPath(folder);
    // A file missing now is skipped; its folder's watch reports when it appears, and the next
    // Rewatch adds it.
    if (!watched.contains(info.absoluteFilePath()) && info.exists()) watcher_.addPath(info.absoluteFilePath());
  }
}

}  // namespace qova
