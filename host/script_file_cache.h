// Script files kept between events, so that an unchanged file is neither read nor converted again.
//
// Every event reads every listed script, so that an edit on disk takes effect at the next event. Most
// events find the files as they were: a file whose status (device, inode, size, modification and change
// times to the nanosecond) is what it was when it was read gives back the text read then, after one
// status call instead of an open, a read and a conversion.
//
// A file written twice within one tick of the file system's clock can keep every one of those fields
// (same size, same times), so a text is trusted only when the file was older than kSettleTime at the
// moment it was read: a later write then stamps a later time. A file changed more recently is read
// again on every event until it has settled. A change time in the future (another machine's clock on a
// network file system) keeps it unsettled as well. The encoding the text was converted with is part of
// the key, since the settings may change it.
//
// Bounded by count: the bot lists a handful of scripts; a name that left the list goes when the cache
// is full. One thread only, like the run cycle.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "host/script_encoding.h"

namespace qova {

// A script's text as the compiler takes it, with its TextHash (text_hash.h).
struct ScriptText {
  std::string text;
  std::uint64_t hash = 0;
};

class ScriptFileCache {
 public:
  // Longer than any file system's time stamp granularity (FAT keeps modification times to 2 s).
  static constexpr std::chrono::milliseconds kSettleTime{2500};
  static constexpr std::size_t kMaxFiles = 1024;

  explicit ScriptFileCache(std::chrono::nanoseconds settleTime = kSettleTime)
      : settleNs_(settleTime.count()) {}

  // The text of `path` as ReadScriptFile gives it; null, with a readable `error`, when the file cannot
  // be read (nothing is kept for it then).
  std::shared_ptr<const ScriptText> Read(const std::string& path, ScriptEncoding encoding,
                                         std::string& error);

  void Clear() { files_.clear(); }
  std::size_t size() const { return files_.size(); }
  std::uint64_t reads() const { return reads_; }  // files read from disk, not taken from the cache

 private:
  struct FileKey {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    ScriptEncoding encoding = ScriptEncoding::Auto;
    bool operator==(const FileKey&) const = default;
  };
  struct Entry {
    FileKey key;
    bool settled = false;  // the file was older than kSettleTime when it was read
    std::shared_ptr<const ScriptText> text;
  };

  std::unordered_map<std::string, Entry> files_;
  std::int64_t settleNs_;
  std::uint64_t reads_ = 0;
};

}  // namespace qova
