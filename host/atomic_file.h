// Writing a file whole or not at all.
//
// The bot rewrites its lists and its settings at every close; a full disk, a kill or a power cut in the
// middle of writing in place would leave half a list, and the next start would run half the scripts or
// none. Here the new text goes to a temporary file in the same folder, is flushed to the disk and then
// renamed over the old file in one step. The new file keeps the old one's mode and owner (a settings
// file holding a database password stays 0600), and a path that is a symbolic link is written through
// to its target, so the link stays a link.
#pragma once

#include <string>
#include <string_view>

namespace qova {

// Replaces the content of the file at `path` by `bytes`, creating it when missing (mode 0666 less the
// umask). False, with `error` set to the system's reason, when that could not be done: the old file
// is then as it was and no temporary file is left behind.
bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace qova
