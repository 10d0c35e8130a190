// The bot's settings file, vedIriver.ini in the bot's folder: section [main] with `port` and `Skin`.
//
// Reading tolerates anything a person may have typed: a missing file, a missing key, a port that is
// not a number. Writing changes only the two keys of [main] and keeps every other line as it stands,
// so the [database] section and a person's comments survive the bot's closing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/script_encoding.h"

namespace qova {

class IniFile;

struct BotSettings {
  static constexpr std::uint16_t kDefaultPort = 16780;
  std::uint16_t port = kDefaultPort;
  std::string skin = "BlueGlass";
  // `compilecache`: megabytes of compiled scripts kept between events; 0 compiles every script anew.
  std::size_t compileCacheMb = 64;
  // `scripttimeout`: seconds of its own running time one script run may spend; 0: no limit.
  std::uint32_t scriptTimeoutSeconds = 10;
  // `scriptmemory`: megabytes of memory one script run may hold; 0: no limit.
  std::size_t scriptMemoryMb = 512;
  // `server`: HOST[:PORT] of the chat server, as written (empty: the first sender is taken for it).
  std::string server;
  // `listen`: the local IPv4 address the endpoint binds to (empty: every interface).
  std::string listen;
  // `loglevel`: what the headless log writes (error, warning, info, debug); empty: not set.
  std::string logLevel;
  // `scriptencoding`: auto, cp1251 or utf-8; anything else is auto.
  ScriptEncoding scriptEncoding = ScriptEncoding::Auto;

  // `port`: a decimal integer (or $hex / 0x hex) that fits 32 bits, of which the low 16 bits are kept;
  // anything else is the default. `Skin`: found whatever the key's case.
  static BotSettings Read(const IniFile& ini);
};

// Sets port= and skin= in section [main] of the file at `path`, creating the file or the section when
// missing. False, with `error` set, when the file cannot be written.
bool WriteBotSettings(const std::string& path, const BotSettings& settings, std::string& error);

// The same edit on the text of an INI file: exposed for tests.
std::string WithMainSettings(const std::string& iniText, const BotSettings& settings);

}  // namespace qova
