// qovabot: the chat bot. With a display it opens its window; without one (or with --headless) the same
// bot runs on standard output.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <iostream>
#include <string>

#include "host/app/app_info.h"
#include "host/app/app_texts.h"
#include "host/app/bot.h"
#include "host/app/headless.h"
#include "host/cp1251.h"
#include "host/terminal_io.h"

#ifdef QOVA_WITH_WINDOW
#include <QApplication>

#include "host/app/main_window.h"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: qovabot [--headless] [--dir DIR]\n"
    "\n"
    "Runs the chat bot: listens for the chat server's datagrams on the port of vedIriver.ini (16780 by\n"
    "default) and runs every script of Scripts/Scripts.list for each event (start, close, every second,\n"
    "minute and hour, every datagram).\n"
    "\n"
    "  --dir DIR     the bot's folder (Scripts/, Skins/, vedIriver.ini); the bot also works in it, so its\n"
    "                database base.db is there. Default: the folder of the executable, working folder\n"
    "                unchanged.\n"
    "  --headless    no window: log lines on standard output. Chosen by itself when there is no display.\n"
    "  --version     print the version\n"
    "  --help        show this text\n"
    "\n"
    "Headless, SIGINT and SIGTERM close the bot as closing the window does: the lists and settings are\n"
    "saved, the onClose scripts run, and the bot exits with status 0. Readln asks on the terminal when\n"
    "standard input is one; otherwise questions count as cancelled.\n";

struct Options {
  bool headless = false;
  std::string dir;
};

// 0 to go on, -1 to leave with status 0, or the exit status of a usage error.
int ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return -1;
    }
    if (arg == "--version") {
      std::cout << qova::app::kName << ' ' << qova::app::kVersion << '\n';
      return -1;
    }
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--dir" && i + 1 < argc) {
      options.dir = argv[++i];
    } else if (arg.rfind("--dir=", 0) == 0) {
      options.dir = arg.substr(6);
    } else {
      std::cerr << "qovabot: " << (arg == "--dir" ? "--dir needs a folder" : "unknown argument " + arg)
                << "\n(qovabot --help shows the usage)\n";
      return 2;
    }
  }
  return 0;
}

// The executable's folder, read before Qt is up (the bot's folder decides nothing of Qt's).
std::string ExecutableFolder(const char* argv0) {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  const QString exe = length > 0 ? QString::fromLocal8Bit(buffer, static_cast<int>(length))
                                 : QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
  return QFileInfo(exe).absolutePath().toStdString() + '/';
}

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

int RunHeadless(int argc, char** argv, const std::string& folder) {
  QCoreApplication app(argc, argv);
  qova::HeadlessView view;
  qova::LineInputSource terminal(std::cin, &std::cerr);
  qova::Bot bot(folder, view, isatty(STDIN_FILENO) ? &terminal : nullptr,
                qova::Utf8ToCp1251(qova::app::kTitle));
  qova::StopSignals stopSignals([&](const char* name) {
    view.LogLine(qova::texts::Stopping(name));
    bot.Close();
    QCoreApplication::quit();
  });
  bot.Start();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, options); status != 0) return status < 0 ? 0 : status;

  std::string folder;
  if (options.dir.empty()) {
    folder = ExecutableFolder(argv[0]);
  } else {
    const QString dir = QString::fromLocal8Bit(options.dir.c_str());
    if (!QFileInfo(dir).isDir() || !QDir::setCurrent(dir)) {
      std::cerr << "qovabot: " << options.dir << " is not a folder the bot can work in\n";
      return 2;
    }
    folder = QDir::currentPath().toStdString() + '/';
  }

#ifdef QOVA_WITH_WINDOW
  if (!options.headless && DisplayAvailable()) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qova::MainWindow form(folder);
    qova::StopSignals stopSignals([&](const char*) { form.close(); });
    form.Start();
    form.show();
    return app.exec();
  }
#endif
  return RunHeadless(argc, argv, folder);
}
