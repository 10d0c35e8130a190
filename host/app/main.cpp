// qovabot: the chat bot. With a display it opens its window; without one (or with --headless) the same
// bot runs on standard output. Built twice: as qovabot, which needs Qt Core only and hands over to the
// window program when there is a display, and as qovabot-window, which has the window itself.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/app/app_info.h"
#include "host/app/app_texts.h"
#include "host/app/bot.h"
#include "host/app/headless.h"
#include "host/app/signal_events.h"
#include "host/cp1251.h"
#include "host/terminal_io.h"
#include "host/command_line.h"

#ifdef QOVA_WITH_WINDOW
#include <QApplication>

#include "host/app/main_window.h"
#endif

namespace {

constexpr const char* kDescription =
    "Runs the chat bot: listens for the chat server's datagrams on the port of vedIriver.ini (16780 by\n"
    "default) and runs every script of Scripts/Scripts.list for each event (start, close, every second,\n"
    "minute and hour, every datagram).\n";

constexpr const char* kNotes =
    "An installed bot (samples in PREFIX/share/qovabot) works in ~/.local/share/qovabot unless --dir\n"
    "names a folder, and copies there every sample file the folder lacks on each start; files that are\n"
    "there already, edited or not, stay as they are.\n"
    "SIGINT and SIGTERM stop a running script at once and close the bot as closing the window does:\n"
    "the lists and settings are saved, the onClose scripts run (a second signal skips them), and the\n"
    "bot exits with status 0. SIGHUP, or an edit of Scripts/Scripts.list or vedIriver.ini, reloads the\n"
    "list and the settings. Headless, a port that cannot be opened ends the bot with status 1. Readln\n"
    "asks on the terminal when standard input is one; otherwise questions count as cancelled.\n";

struct Options {
  bool headless = false;
  std::string dir;
  std::optional<qova::LogLevel> logLevel;
};


std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
  qova::CommandLine commandLine(qova::app::kName, {"[--headless] [--dir DIR] [--log-level LEVEL]"},
                                kDescription);
  commandLine
      .Flag("--headless", "no window: log lines on standard output. Chosen by itself when there is\nno display",
            [&] { options.headless = true; })
      .Option("--dir", "DIR",
              "the bot's folder (Scripts/, Skins/, vedIriver.ini); the bot also works in\n"
              "it, so its database base.db is there. Default: the folder of the\n"
              "executable (installed: ~/.local/share/qovabot)",
              [&](const std::string& value) {
                options.dir = value;
                return value.empty() ? std::string("--dir needs a folder") : std::string();
              })
      .Option("--log-level", "LEVEL",
              "headless: the least level written, error, warning, info (the default)\n"
              "or debug (adds a timing line per script run); overrides [main] loglevel=",
              [&](const std::string& value) {
                options.logLevel = qova::ParseLogLevel(value);
                return options.logLevel ? std::string()
                                        : "--log-level is error, warning, info or debug, not " + value;
              })
      .Epilogue(kNotes);
  return commandLine.Parse(argc, argv);
}

// The executable's folder, read before Qt is up (the bot's folder decides nothing of Qt's).
QString ExecutableFolder(const char* argv0) {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  const QString exe = length > 0 ? QString::fromLocal8Bit(buffer, static_cast<int>(length))
                                 : QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
  return QFileInfo(exe).absolutePath();
}

// PREFIX/share/qovabot when this executable is installed in PREFIX/bin; empty in a build folder, where
// the samples lie beside the executable.
QString InstalledSamples(const QString& exeFolder) {
  if (QDir(exeFolder).exists(QStringLiteral("Scripts"))) return {};
  const QString samples = QDir::cleanPath(exeFolder + QStringLiteral("/../share/qovabot"));
  return QDir(samples).exists(QStringLiteral("Scripts")) ? samples : QString();
}

// Copies every file of the samples that `folder` lacks; files already there are never touched, so a
// first start gets the samples and an upgrade brings new ones without undoing an operator's edits.
bool PlaceMissingSamples(const QString& samples, const QString& folder) {
  bool ok = true;
  QDirIterator it(samples, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = folder + '/' + QDir(samples).relativeFilePath(source);
    if (QFileInfo::exists(target)) continue;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target)) {
      std::cerr << "qovabot: cannot copy the sample " << target.toStdString() << '\n';
      ok = false;
      continue;
    }
    // Copies of read-only installed files would stay read-only: the operator edits them.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
  }
  return ok;
}

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

#ifndef QOVA_WITH_WINDOW
// The window is a program of its own (qovabot-window, in the desktop package), so that the command
// qovabot needs no display libraries. Installed, it is in PREFIX/libexec/qovabot; built, beside qovabot.
constexpr const char* kWindowProgram = "qovabot-window";

// The window program for this qovabot, or empty when none is installed (the server package).
std::string WindowProgram(const QString& exeFolder) {
  for (const QString& candidate : {exeFolder + '/' + kWindowProgram,
                                   exeFolder + QStringLiteral("/../libexec/qovabot/") + kWindowProgram}) {
    if (QFileInfo(candidate).isExecutable()) return QDir::cleanPath(candidate).toStdString();
  }
  return {};
}
#endif

// The headless log takes its level from the command line, else from [main] loglevel=, else info.
class HeadlessLog : public qova::HeadlessView {
 public:
  explicit HeadlessLog(std::optional<qova::LogLevel> fixed)
      : HeadlessView(std::cout, qova::IsJournalStream(STDOUT_FILENO)), fixed_(fixed) {
    if (fixed_) SetLevel(*fixed_);
  }
  void SettingsRead(const qova::BotSettings& settings) override {
    if (fixed_) return;
    const auto level = qova::ParseLogLevel(settings.logLevel);
    SetLevel(level ? *level : qova::LogLevel::Info);
  }

 private:
  std::optional<qova::LogLevel> fixed_;
};

int RunHeadless(int argc, char** argv, const std::string& folder, std::optional<qova::LogLevel> logLevel) {
  QCoreApplication app(argc, argv);
  HeadlessLog view(logLevel);
  qova::LineInputSource terminal(std::cin, &std::cerr);
  qova::Bot bot(folder, view, isatty(STDIN_FILENO) ? &terminal : nullptr,
                qova::Utf8ToCp1251(qova::app::kTitle));
  bot.Headless = true;
  int stops = 0;
  qova::SignalEvents signalEvents(
      [&](const char* name) {
        // The second signal has done its work already: it ended the onClose script that was running.
        if (stops++ > 0) return;
        view.LogLine(qova::texts::Stopping(name));
        bot.Close();
        QCoreApplication::quit();
      },
      [&] { bot.Reload("SIGHUP"); });
  bot.SetStopFlag(&qova::SignalEvents::StopRunFlag());
  if (!bot.Start()) {
    std::cerr << "qovabot: cannot open UDP port " << bot.Udp.LocalPort << ": " << bot.PortError() << '\n';
    return 1;
  }
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = ParseArguments(argc, argv, options)) return *status;

  const QString exeFolder = ExecutableFolder(argv[0]);
  const QString samples = InstalledSamples(exeFolder);
  QString dir = QString::fromLocal8Bit(options.dir.c_str());
  if (dir.isEmpty() && !samples.isEmpty()) {
    // Installed, the executable's folder is no place for the bot's files: the user's data folder is.
    QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
    dir = data + QStringLiteral("/qovabot");
    QDir().mkpath(dir);
  }

  // The bot works in its folder, whichever way it was chosen: the database and every relative path of a
  // script end up there, not wherever the bot happened to be started from.
  if (dir.isEmpty()) dir = exeFolder;
  if (!QFileInfo(dir).isDir() || !QDir::setCurrent(dir)) {
    std::cerr << "qovabot: " << dir.toStdString() << " is not a folder the bot can work in\n";
    return 2;
  }
  const std::string folder = QDir::currentPath().toStdString() + '/';
  if (!samples.isEmpty()) PlaceMissingSamples(samples, QDir::currentPath());

#ifdef QOVA_WITH_WINDOW
  if (!options.headless && DisplayAvailable()) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qova::MainWindow form(folder);
    qova::SignalEvents signalEvents([&](const char*) { form.close(); }, [&] { form.bot().Reload("SIGHUP"); });
    form.bot().SetStopFlag(&qova::SignalEvents::StopRunFlag());
    form.Start();
    form.show();
    return app.exec();
  }
#else
  if (!options.headless && DisplayAvailable()) {
    const std::string window = WindowProgram(exeFolder);
    if (!window.empty()) {
      // The window program works in the folder chosen here: its own folder is not the bot's.
      std::vector<char*> windowArgs = {const_cast<char*>(window.c_str()), const_cast<char*>("--dir"),
                                       const_cast<char*>(folder.c_str()), nullptr};
      ::execv(window.c_str(), windowArgs.data());
      std::cerr << "qovabot: cannot start " << window << ": " << std::strerror(errno) << "; running headless\n";
    } else {
      std::cerr << "qovabot: no window program (package qovabot-desktop); running headless\n";
    }
  }
#endif
  return RunHeadless(argc, argv, folder, options.logLevel);
}
