// Reads a script file the way the bot reads it.
#pragma once

#include <string>

namespace qova {

// The text handed to the compiler: every line break (CR, LF or CR LF) as CR LF, and a file saved as
// UTF-8 converted to CP1251. False with `error` set when the file cannot be read.
bool LoadScriptSource(const std::string& path, std::string& text, std::string& error);

}  // namespace qova
