#include "host/app/bot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <exception>

#include "host/app/app_info.h"
#include "host/app/app_texts.h"
#include "host/app/settings_watcher.h"
#include "host/cp1251.h"
#include "host/database.h"
#include "host/ini_file.h"
#include "host/run_cycle.h"
#include "host/script_file.h"

namespace qova {
namespace {

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// The reader's message names the file already ("cannot read PATH: why"); the log line wants the why.
std::string Reason(const std::string& error, const std::string& path) {
  const std::string prefix = "cannot read " + path;
  if (error.rfind(prefix, 0) != 0) return error;
  std::string rest = error.substr(prefix.size());
  if (rest.rfind(": ", 0) == 0) rest.erase(0, 2);
  return rest.empty() ? "unreadable" : rest;
}

}  // namespace

Bot::Bot(std::string folder, BotView& view, InputSource* input, std::string caption)
    : folder_(std::move(folder)), view_(view), chat_(Udp) {
  Host.Caption = std::move(caption);
  Host.Log = &log_;
  Host.Input = input;
  Host.Chat = &chat_;

  Udp.OnDataReceived = [this](UdpEndpoint&, const std::string& data, const std::string& fromIp, std::int32_t port) {
    DatagramReceived(data, fromIp, port);
  };
  // Send errors are not the operator's business (before the server is known every command fails), but
  // a port that cannot be opened leaves the bot deaf, and that must be said.
  Udp.OnError = [this](UdpEndpoint&, std::int32_t code) {
    if (!opening_) return;
    portError_ = std::strerror(code);
    LogError(texts::CannotOpenPort(Udp.LocalPort, portError_));
  };

  const struct {
    int interval;
    const char* eventText;
  } timers[] = {{1000, "onSecond"}, {60000, "onMinute"}, {3600000, "onHour"}};
  for (int i = 0; i < 3; ++i) {
    timers_[i].setInterval(timers[i].interval);
    const char* text = timers[i].eventText;
    QObject::connect(&timers_[i], &QTimer::timeout, [this, text] { TimerEvent(text); });
  }
}

Bot::~Bot() = default;

std::string Bot::SkinFile(const QString& name) const {
  return folder_ + "Skins/" + Utf8(name) + ".qss";
}

void Bot::LoadListsAtStart() {
  // A missing list must not leave the bot half started: it starts with an empty one and says so.
  QStringList names;
  std::string error;
  if (LoadNameList(ScriptListPath(), names, error)) {
    for (const QString& refused : Scripts.Assign(names)) Log(texts::ScriptNameRefused(Utf8(refused)));
  } else {
    LogError(texts::CannotReadFile(ScriptListPath(), error));
  }
  listOnDisk_ = FileBytes(ScriptListPath());
  if (!LoadNameList(SkinListPath(), SkinNames, error)) LogError(texts::CannotReadFile(SkinListPath(), error));
}

bool Bot::Start() {
  Host.SourcePositions = Headless;
  LoadListsAtStart();
  ApplySettings(true);
  if (!OpenPort() && Headless) return false;
  if (Headless)
    Log(texts::StartedOn(app::kVersion, folder_, Udp.LocalPort, static_cast<int>(Scripts.names().size())));
  WatchSettingFiles();

  ServerKnown = false;
  HostReady = true;
  for (QTimer& timer : timers_) timer.start();

  RunAllScripts("onStart");
  return true;
}

void Bot::Close() {
  if (closed_) return;
  closed_ = true;
  for (QTimer& timer : timers_) timer.stop();
  watcher_.reset();  // what closing writes is no edit to reload

  QDir().mkpath(QString::fromStdString(folder_ + "Scripts"));
  QDir().mkpath(QString::fromStdString(folder_ + "Skins"));
  // An edit the watcher has not passed on yet (it waits for a burst of changes to end) is taken now.
  if (FileBytes(ScriptListPath()) != listOnDisk_) ReloadScriptList();
  SaveScriptList(ScriptListPath());
  std::string error;
  if (!SaveNameList(SkinListPath(), SkinNames, error)) LogError(texts::CannotWriteFile(SkinListPath(), error));
  if (FileBytes(SettingsPath()) == settingsOnDisk_) {
    BotSettings settings;
    settings.port = Udp.LocalPort;
    settings.skin = Utf8(SkinName);
    if (!WriteBotSettings(SettingsPath(), settings, error))
      LogError(texts::CannotWriteFile(SettingsPath(), error));
  }

  // The signal that started the closing has ended the run it found; the onClose scripts run, unless a
  // second signal comes.
  if (stopFlag_) stopFlag_->store(false);
  RunAllScripts("onClose");
}

void Bot::TimerEvent(std::string_view eventText) {
  view_.ClearLog();
  RunAllScripts(eventText);
}

void Bot::DatagramReceived(const std::string& data, const std::string& fromIp, std::int32_t port) {
  if (!HostReady) return;
  if (!server_.Accepts(fromIp)) {
    if (server_.ShouldLogDrop(fromIp, ChatServer::Clock::now()))
      Log(texts::DatagramDropped(fromIp, port, server_.Address()));
    return;
  }
  if (!ServerKnown) {
    ServerKnown = true;
    if (Udp.RemoteHost == "127.0.0.1") Udp.RemoteHost = fromIp;
    if (Udp.RemotePort == 0) Udp.RemotePort = static_cast<std::uint16_t>(port);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    StatusText = Utf8(now) + ": " + texts::ReadyOn(fromIp, port);
    view_.ShowStatus(StatusText);
    view_.ShowBalloon(texts::ConnectedTitle(), texts::ConnectedBalloon(fromIp, port));
  }
  view_.ClearLog();
  RunAllScripts(data);
}

std::shared_ptr<const std::vector<Bot::ListedScript>> Bot::ListedScripts(const QStringList& names) {
  if (!listed_ || names != listedNames_) {
    auto listed = std::make_shared<std::vector<ListedScript>>();
    for (const QString& name : names)
      listed->push_back({folder_ + "Scripts/" + Utf8(name), Utf8ToCp1251(Utf8(name))});
    listed_ = std::move(listed);
    listedNames_ = names;
  }
  return listed_;
}

void Bot::RunAllScripts(std::string_view eventText) {
  // The list as it stands now: the window may change it while a script waits for the operator.
  const QStringList names = Scripts.names();
  const std::shared_ptr<const std::vector<ListedScript>> listed = ListedScripts(names);
  const int count = static_cast<int>(names.size());
  for (int i = 0; i < count && !Host.StopRequested(); ++i) {
    const std::string& path = (*listed)[static_cast<std::size_t>(i)].path;
    std::string error;
    std::shared_ptr<const ScriptText> source;
    if (Host.Cache) {
      source = scriptFiles_.Read(path, Host.ScriptFileEncoding, error);
    } else {
      auto fresh = std::make_shared<ScriptText>();
      if (ReadScriptFile(path, fresh->text, error, Host.ScriptFileEncoding)) source = std::move(fresh);
    }
    // A script that cannot be read ends this event's loop, as it always has; the log says which.
    if (!source) {
      LogError(texts::CannotReadFile(path, Reason(error, path)));
      break;
    }
    const std::string& scriptName = (*listed)[static_cast<std::size_t>(i)].name;
    try {
      if (Host.Cache)
        RunScript(Host, ScriptRun{scriptName, eventText}, source->text, source->hash);
      else
        RunScript(Host, ScriptRun{scriptName, eventText}, source->text);
    } catch (const std::exception& e) {
      // The engine reports through its records; should anything escape, the bot goes on.
      LogError(Utf8ToCp1251(std::string("internal error in ") + Utf8(names[i]) + ": " + e.what()));
    }
  }
}

void Bot::LoadScriptList(const std::string& path) {
  QStringList names;
  std::string error;
  if (!LoadNameList(path, names, error)) {
    LogError(texts::CannotReadFile(path, error));
    return;
  }
  for (const QString& refused : Scripts.Assign(names)) Log(texts::ScriptNameRefused(Utf8(refused)));
}

bool Bot::SaveScriptList(const std::string& path) {
  std::string error;
  if (SaveNameList(path, Scripts.ToSave(), error)) {
    // The window's Save writes the bot's own list too: that is no edit to reload.
    if (QFileInfo(QString::fromStdString(path)) == QFileInfo(QString::fromStdString(ScriptListPath())))
      listOnDisk_ = FileBytes(ScriptListPath());
    return true;
  }
  LogError(texts::CannotWriteFile(path, error));
  return false;
}

void Bot::AddScript(const QString& pathOrName) {
  const QString name = pathOrName.section(QLatin1Char('/'), -1);
  if (!Scripts.Add(name)) Log(texts::ScriptNameRefused(Utf8(name)));
}

void Bot::SetStopFlag(std::atomic<bool>* flag) {
  stopFlag_ = flag;
  Host.StopRequest = flag;
}

void Bot::RemoveScript(int index) {
  Scripts.RemoveAt(index);
}

void Bot::ChooseSkin(const QString& name) {
  SkinName = name;
  view_.ApplySkin(name);
}

}  // namespace qova
