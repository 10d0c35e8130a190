// libFuzzer target: any bytes as the settings file and as a log line.
//
// The settings file is a person's text: whatever it holds, reading it must not fail, and the edit
// that closing makes must find its [main] (once written, a second edit changes nothing, and reading
// back gives the port written). A log line must come out as one line without control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/app/bot_settings.h"
#include "host/ini_file.h"
#include "host/log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  for (const unsigned char c : qova::InertLogText(text))
    if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();

  qova::BotSettings settings = qova::BotSettings::Read(qova::IniFile::Parse(text));
  settings.port = 4464;
  settings.skin = "Daylight";
  const std::string once = qova::WithMainSettings(text, settings);
  if (qova::WithMainSettings(once, settings) != once) std::abort();
  if (qova::BotSettings::Read(qova::IniFile::Parse(once)).port != 4464) std::abort();
  return 0;
}
