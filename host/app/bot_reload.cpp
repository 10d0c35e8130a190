// The bot's settings and lists read while it runs: at start-up, on SIGHUP, and when the files change
// on disk.
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/app/app_texts.h"
#include "host/app/bot.h"
#include "host/app/settings_watcher.h"
#include "host/database.h"
#include "host/ini_file.h"

namespace qova {
namespace {

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

std::string Bot::FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Bot::OpenPort() {
  portError_.clear();
  opening_ = true;
  Udp.Close();
  Udp.Open();
  opening_ = false;
  return portError_.empty();
}

std::string Bot::ReloadScriptList() {
  listOnDisk_ = FileBytes(ScriptListPath());
  QStringList names;
  std::string error;
  if (!LoadNameList(ScriptListPath(), names, error)) {
    LogError(texts::CannotReadFile(ScriptListPath(), error));
    return {};
  }
  for (const QString& refused : Scripts.Assign(names)) LogError(texts::ScriptNameRefused(refused.toStdString()));
  view_.ScriptListChanged();
  return texts::ReloadedScriptList(static_cast<int>(Scripts.names().size()));
}

std::string Bot::ApplySettings(bool atStart) {
  settingsOnDisk_ = FileBytes(SettingsPath());
  const IniFile ini = IniFile::Load(SettingsPath());
  const BotSettings settings = BotSettings::Read(ini);
  view_.SettingsRead(settings);
  std::vector<std::string> changes;

  if (atStart) {
    Udp.LocalPort = settings.port;
    Udp.LocalAddress = settings.listen;
  } else if (settings.port != Udp.LocalPort || settings.listen != Udp.LocalAddress) {
    const std::uint16_t old = Udp.LocalPort;
    const std::string oldAddress = Udp.LocalAddress;
    Udp.LocalPort = settings.port;
    Udp.LocalAddress = settings.listen;
    if (OpenPort()) {
      changes.push_back(texts::ReloadedPort(old, settings.port));
    } else {
      // Deaf on the new port helps nobody: back to the old one until the settings are fixed.
      Udp.LocalPort = old;
      Udp.LocalAddress = oldAddress;
      OpenPort();
    }
  }
  // The chat server as named now: commands go there from the start; a port left out is learnt from its
  // first datagram.
  std::string serverError;
  if (!server_.Configure(settings.server, serverError))
    LogError(texts::ServerSettingUnusable(settings.server, serverError));
  if (server_.Named()) {
    if (!server_.Address().empty()) Udp.RemoteHost = server_.Address();
    if (server_.Port() != 0 || atStart) Udp.RemotePort = server_.Port();
  }
  const QString skin = QString::fromStdString(settings.skin);
  if (atStart || skin != SkinName) {
    SkinName = skin;
    view_.ApplySkin(SkinName);
  }
  cache_.SetCapacity(settings.compileCacheMb << 20);
  Host.Cache = settings.compileCacheMb > 0 ? &cache_ : nullptr;
  Host.ScriptTimeoutSeconds = settings.scriptTimeoutSeconds;
  Host.ScriptMemoryMb = settings.scriptMemoryMb;
  Host.ScriptFileEncoding = settings.scriptEncoding;
  // A new connection with the section as it stands now; no run holds the old one (reloads wait).
  DatabaseSettings databaseSettings = DatabaseSettings::FromIni(ini);
  // A statement on a database server may not outlast the script's time limit (a day at most).
  databaseSettings.statementTimeoutMs =
      static_cast<int>(std::min<std::uint32_t>(settings.scriptTimeoutSeconds, 86400) * 1000);
  database_ = std::make_unique<Database>(std::move(databaseSettings));
  Host.Db = database_.get();
  changes.insert(changes.begin(), texts::ReloadedSettings());
  return Join(changes);
}

void Bot::Reload(const std::string& reason) {
  if (closed_ || !HostReady) return;
  if (Running()) {
    // A script waits for the operator and uses the database and the list: the reload comes after it.
    pendingReason_ = reason;
    if (watcher_) watcher_->Later();
    return;
  }
  pendingReason_.clear();
  std::vector<std::string> parts{ReloadScriptList(), ApplySettings(false)};
  Log(texts::Reloaded(reason, Join(parts)));
}

void Bot::ReloadChangedFiles() {
  if (closed_ || !HostReady) return;
  if (!pendingReason_.empty()) return Reload(pendingReason_);
  if (Running()) {
    watcher_->Later();
    return;
  }
  std::vector<std::string> parts;
  if (FileBytes(ScriptListPath()) != listOnDisk_) parts.push_back(ReloadScriptList());
  if (FileBytes(SettingsPath()) != settingsOnDisk_) parts.push_back(ApplySettings(false));
  if (!parts.empty()) Log(texts::Reloaded(texts::FilesChanged(), Join(parts)));
}

void Bot::WatchSettingFiles() {
  watcher_ = std::make_unique<SettingsWatcher>(
      QStringList{QString::fromStdString(ScriptListPath()), QString::fromStdString(SettingsPath())},
      [this] { ReloadChangedFiles(); });
}

}  // namespace qova
