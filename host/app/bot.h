// The bot itself, without its window: start-up, the settings, the lists, the endpoint towards the chat
// server, the three timers and the dispatch of every event to the listed scripts.
//
// Everything happens on the thread of the Qt event loop. An event runs each listed script, in the list's
// sorted order, through the run cycle; a script that waits for the operator lets the event loop run,
// and events that arrive meanwhile find a run in progress and skip their scripts.
// What the operator sees goes through a BotView: the window, or standard output when headless.
#pragma once

#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/app/bot_settings.h"
#include "host/app/chat_server.h"
#include "host/app/name_lists.h"
#include "host/chat_commands.h"
#include "host/compile_cache.h"
#include "host/host_state.h"
#include "host/log_sink.h"
#include "host/log_text.h"
#include "host/script_file_cache.h"
#include "host/udp/udp.h"

namespace qova {

class Database;
class InputSource;
class SettingsWatcher;

// What the bot shows besides log lines.
class BotView : public LogSink {
 public:
  virtual void ClearLog() = 0;
  // The status line (CP1251): empty until the chat server is found.
  virtual void ShowStatus(std::string_view cp1251) = 0;
  // The tray balloon of the first datagram (CP1251, lines separated by CR).
  virtual void ShowBalloon(std::string_view title, std::string_view text) = 0;
  // The skin chosen at start-up or later; the name as the skin list holds it.
  virtual void ApplySkin(const QString& name) = 0;
  // Ends an open question to the operator as if cancelled (the bot is asked to stop meanwhile).
  virtual void CancelQuestion() {}
  // The script list was read anew (a reload): the window shows it.
  virtual void ScriptListChanged() {}
  // The settings were read (start-up, reload): the headless log takes its level from them.
  virtual void SettingsRead(const BotSettings&) {}
};

class Bot {
 public:
  // `folder` is the bot's folder, where Scripts/, Skins/ and vedIriver.ini are; it ends with '/'.
  // `caption` is the window's title (CP1251), the title of the operator's input box.
  Bot(std::string folder, BotView& view, InputSource* input, std::string caption);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // Start-up: lists, skin, settings, the endpoint, then the onStart scripts. False when headless and
  // the port cannot be opened (PortError says why): the bot has then neither started its timers nor
  // run a script, and the program ends, so that a service manager sees the failure.
  bool Start();
  // Closing: saves the lists and the settings, then runs the onClose scripts. Files that cannot be
  // written are logged and closing goes on: a server must always be able to stop the bot. A list or
  // settings file edited on disk since the bot last read it is read first, never written over.
  void Close();

  // Reads the script list and the settings anew (SIGHUP; `reason` names the cause in the log line):
  // the run budgets, the compile cache, the database, the skin, the port (rebound when it changed).
  // While a script waits for the operator the reload waits for it.
  void Reload(const std::string& reason);
  // The stop signals' flag (see SignalEvents): a run in progress ends when it rises, and no further
  // script starts; closing lowers it before the onClose scripts.
  void SetStopFlag(std::atomic<bool>* flag);
  // Headless: the start-up says so in a log line, and a port that cannot be opened ends the start-up.
  bool Headless = false;
  const std::string& PortError() const { return portError_; }

  void TimerEvent(std::string_view eventText);  // "onSecond", "onMinute", "onHour"
  void DatagramReceived(const std::string& data, const std::string& fromIp, std::int32_t port);

  // The running order: every listed script for the event. A nested event (while a script waits for the
  // operator) finds the bot busy and its scripts skip.
  void RunAllScripts(std::string_view eventText);
  bool Running() const { return Host.RunningExec != nullptr; }

  // The list commands of the window. SaveList's path is relative to the current directory.
  void LoadScriptList(const std::string& path);  // replaces the list; unreadable: logged, list kept
  bool SaveScriptList(const std::string& path);  // logged on failure
  void AddScript(const QString& pathOrName);     // keeps the file name only
  void RemoveScript(int index);
  void ChooseSkin(const QString& name);

  std::string ScriptListPath() const { return folder_ + "Scripts/Scripts.list"; }
  std::string SkinListPath() const { return folder_ + "Skins/SkinList.txt"; }
  std::string SettingsPath() const { return folder_ + "vedIriver.ini"; }
  std::string SkinFile(const QString& name) const;

  HostState Host;
  UdpEndpoint Udp;
  ScriptList Scripts;
  QStringList SkinNames;
  QString SkinName;
  std::string StatusText;  // CP1251
  bool HostReady = false;
  bool ServerKnown = false;

 private:
  void Log(const std::string& cp1251) { log_.LogLine(cp1251); }
  void LogError(const std::string& cp1251) { log_.LogAt(LogLevel::Error, cp1251); }
  void LoadListsAtStart();
  // Reload's parts (bot_reload.cpp). Each returns what it changed, for the log line, or empty.
  std::string ReloadScriptList();
  std::string ApplySettings(bool atStart);
  bool OpenPort();
  void WatchSettingFiles();
  void ReloadChangedFiles();
  static std::string FileBytes(const std::string& path);
  // A listed script's file path and its name as the log and the scripts see it (CP1251).
  struct ListedScript {
    std::string path;
    std::string name;
  };
  // The listed scripts' paths and names, made again only when the list changes: every event runs them.
  // Shared, so that an event that began with them keeps them while a nested one makes them anew.
  std::shared_ptr<const std::vector<ListedScript>> ListedScripts(const QStringList& names);

  std::string folder_;
  BotView& view_;
  // Every log line reaches the view through here, its control characters escaped: scripts, payloads
  // and file names cannot forge a line or drive the operator's terminal.
  InertLogSink log_{view_};
  std::unique_ptr<Database> database_;
  ChatCommands chat_;
  CompileCache cache_;
  // With the compile cache on, an unchanged script file is not read again either.
  ScriptFileCache scriptFiles_;
  ChatServer server_;
  QTimer timers_[3];
  bool opening_ = false;
  bool closed_ = false;
  std::string portError_;
  std::atomic<bool>* stopFlag_ = nullptr;
  std::string pendingReason_;  // a SIGHUP reload waiting for a run to end
  // What the bot last read from or wrote to each file, to tell an edit on disk from its own writes.
  std::string listOnDisk_, settingsOnDisk_;
  std::unique_ptr<SettingsWatcher> watcher_;
  QStringList listedNames_;
  std::shared_ptr<const std::vector<ListedScript>> listed_;
};

}  // namespace qova
