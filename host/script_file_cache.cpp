#include "host/script_file_cache.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/script_file.h"
#include "host/text_hash.h"

namespace qova {
namespace {

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

#if defined(__APPLE__)
const timespec& ModifiedTime(const struct stat& s) {
  return s.st_mtimespec;
}
const timespec& ChangedTime(const struct stat& s) {
  return s.st_ctimespec;
}
#else
const timespec& ModifiedTime(const struct stat& s) {
  return s.st_mtim;
}
const timespec& ChangedTime(const struct stat& s) {
  return s.st_ctim;
}
#endif

// Nanoseconds since the epoch on the clock file times are stamped with.
std::int64_t WallNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::shared_ptr<const ScriptText> ScriptFileCache::Read(const std::string& path, ScriptEncoding encoding,
                                                        std::string& error) {
  // Taken before the status, so that a write racing with this read counts as recent.
  const std::int64_t now = WallNow();
  struct stat status {};
  const bool known = ::stat(path.c_str(), &status) == 0;
  FileKey key;
  if (known) {
    key = FileKey{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                  static_cast<std::int64_t>(status.st_size), Nanoseconds(ModifiedTime(status)),
                  Nanoseconds(ChangedTime(status)),          encoding};
    const auto found = files_.find(path);
    if (found != files_.end() && found->second.settled && found->second.key == key) return found->second.text;
  }

  ++reads_;
  auto text = std::make_shared<ScriptText>();
  if (!ReadScriptFile(path, text->text, error, encoding)) {
    files_.erase(path);
    return nullptr;
  }
  text->hash = TextHash(text->text);
  if (!known) return text;  // read, but without a status to know it again by
  if (files_.size() >= kMaxFiles && !files_.contains(path)) files_.clear();
  const bool settled = std::max(key.modifiedNs, key.changedNs) + settleNs_ < now;
  files_[path] = Entry{key, settled, text};
  return text;
}

}  // namespace qova
