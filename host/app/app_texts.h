// The bot program's own texts, as the CP1251 bytes that reach the log (written here in UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace qova::texts {

// The status line and the tray balloon of the first datagram.
std::string ReadyOn(std::string_view fromIp, int port);  // "Бот готов к работе на IP" + ip + ", порт" + port
std::string ConnectedTitle();  // "Соединение с Chatorixom установлено"
std::string ConnectedBalloon(std::string_view fromIp, int port);  // ReadyOn + CR + "Приятной игры!"

// Log lines of the program about its files and its port. `detail` is the system's reason (UTF-8).
std::string CannotReadFile(std::string_view path, std::string_view detail);
std::string CannotWriteFile(std::string_view path, std::string_view detail);
std::string ScriptNameRefused(std::string_view name);
std::string CannotOpenPort(int port, std::string_view detail);
std::string NoTray();
std::string SkinNotFound(std::string_view name);
std::string Stopping(std::string_view signalName);
// A datagram from another address than the named chat server, and a server= setting the bot cannot use.
std::string DatagramDropped(std::string_view fromIp, int port, std::string_view server);
std::string ServerSettingUnusable(std::string_view setting, std::string_view detail);

// The headless start-up line: "qovabot VERSION: папка FOLDER, порт UDP PORT, скриптов в списке: N".
std::string StartedOn(std::string_view version, std::string_view folder, int port, int scripts);
// A reload: "Перечитано (REASON): WHAT", WHAT joining the parts below with "; ".
std::string Reloaded(std::string_view reason, std::string_view what);
std::string FilesChanged();                      // the reason when the watcher saw an edit
std::string ReloadedScriptList(int scripts);     // "список скриптов: N"
std::string ReloadedSettings();                  // "настройки vedIriver.ini"
std::string ReloadedPort(int oldPort, int port); // "порт OLD -> PORT"


}  // namespace qova::texts
