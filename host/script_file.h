// Script files as the bot reads them, for every program that compiles scripts (the bot, qovac,
// qovarun): the text the compiler sees has every line break as CR LF, and a file saved as UTF-8 is
// converted to CP1251 first, because engine strings and string literals are CP1251 bytes.
#pragma once

#include <string>
#include <string_view>

#include "host/script_encoding.h"

namespace qova {

// The compiler's text from a script file's bytes.
std::string ScriptTextFromBytes(std::string_view bytes, ScriptEncoding encoding = ScriptEncoding::Auto);

// Reads `path` into `text` (see ScriptTextFromBytes). False, with a readable `error`, when the file
// cannot be read.
bool ReadScriptFile(const std::string& path, std::string& text, std::string& error,
                    ScriptEncoding encoding = ScriptEncoding::Auto);

// As ReadScriptFile, but "-" reads standard input, as the command-line tools take it.
bool ReadScriptFileOrInput(const std::string& path, std::string& text, std::string& error);

}  // namespace qova
