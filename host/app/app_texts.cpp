/*
 * Builds the bot's log, status and tray texts as UTF-8 from fixed wording plus the caller's parts,
 * then converts them to CP1251 through Utf8ToCp1251. Callers get finished CP1251 bytes. Reloaded
 * and ConnectedBalloon take parts that other functions here have already converted, so they
 * convert only their own wording and append those parts as they are.
 */
#include "host/app/app_texts.h"

#include "host/cp1251.h"

namespace qova::texts {

namespace {
// Each function here calls this once, on the UTF-8 text it writes itself.
std::string Cp(std::string_view utf8) {
  return Utf8ToCp1251(utf8);
}
}  // namespace

// Names and reasons arrive in UTF-8 from the file system and the C library, so every line is put
// together in UTF-8 and converted once.
std::string ReadyOn(std::string_view fromIp, int port) {
  return Cp("Бот готов к работе на IP" + std::string(fromIp) + ", порт" + std::to_string(port));
}
std::string ConnectedTitle() {
  return Cp("Соединение с Chatorixom установлено");
}
std::string ConnectedBalloon(std::string_view fromIp, int port) {
  // ReadyOn already returns CP1251, so only the second line is converted. The bare carriage return
  // between them is ASCII and is the same in both encodings.
  return ReadyOn(fromIp, port) + "\r" + Cp("Приятной игры!");
}
std::string CannotReadFile(std::string_view path, std::string_view detail) {
  // `detail` is the system's UTF-8 reason. It is joined before the conversion, so it ends up in
  // CP1251 along with the rest of the line.
  return Cp("Не удалось прочитать файл " + std::string(path) + ": " + std::string(detail));
}
std::string CannotWriteFile(std::string_view path, std::string_view detail) {
  return Cp("Не удалось записать файл " + std::string(path) + ": " + std::string(detail));
}
std::string ScriptNameRefused(std::string_view name) {
  return Cp("Скрипт " + std::string(name) + " не взят в список: скрипты берутся только из папки Scripts");
}
std::string CannotOpenPort(int port, std::string_view detail) {
  return Cp("Не удалось открыть порт " + std::to_string(port) + ": " + std::string(detail));
}
std::string NoTray() {
  return Cp("Область уведомлений недоступна: значок в трее не показан");
}
std::string SkinNotFound(std::string_view name) {
  return Cp("Скин " + std::string(name) + " не найден");
}
std::string Stopping(std::string_view signalName) {
  return Cp("Получен сигнал " + std::string(signalName) + ": бот закрывается");
}

std::string DatagramDropped(std::string_view fromIp, int port, std::string_view server) {
  return Cp("Датаграмма от " + std::string(fromIp) + ":" + std::to_string(port) +
            " отброшена: сервер чата - " + std::string(server));
}
std::string ServerSettingUnusable(std::string_view setting, std::string_view detail) {
  return Cp("Настройка server=" + std::string(setting) + " не годится (" + std::string(detail) +
            "): датаграммы не принимаются");
}
std::string StartedOn(std::string_view version, std::string_view folder, int port, int scripts) {
  return Cp("qovabot " + std::string(version) + ": папка " + std::string(folder) + ", порт UDP " +
            std::to_string(port) + ", скриптов в списке: " + std::to_string(scripts));
}
// The parts arrive in CP1251 already (they are made by the functions below).
std::string Reloaded(std::string_view reason, std::string_view what) {
  // `reason` and `what` are already CP1251, so they are appended after the converted prefix
  // instead of going through Cp again.
  return Cp("Перечитано (") + std::string(reason) + "): " + std::string(what);
}
std::string FilesChanged() {
  return Cp("файлы изменены");
}
// std::to_string gives ASCII digits, so converting after the join leaves them unchanged.
std::string ReloadedScriptList(int scripts) {
  return Cp("список скриптов: " + std::to_string(scripts));
}
std::string ReloadedSettings() {
  return Cp("настройки vedIriver.ini");
}
std::string ReloadedPort(int oldPort, int port) {
  return Cp("порт " + std::to_string(oldPort) + " -> " + std::to_string(port));
}

}  // namespace qova::texts
