// The bot keeps script texts between events; an edit on disk must still reach the next event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/script_file_cache.h"
#include "host/text_hash.h"

namespace qova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ScriptFileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qova_file_cache_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "s.pas").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }
  std::string Text(ScriptFileCache& cache, ScriptEncoding encoding = ScriptEncoding::Auto) {
    std::string error;
    auto text = cache.Read(path_, encoding, error);
    EXPECT_TRUE(text) << error;
    if (!text) return "<unreadable>";
    EXPECT_EQ(text->hash, TextHash(text->text));
    return text->text;
  }

  fs::path dir_;
  std::string path_;
};

// Written and rewritten within one tick of the file system's clock, a file can keep its size and its
// times; such a file is read again on every event until it has settled.
TEST_F(ScriptFileCacheTest, FreshEditOfTheSameSizeIsSeen) {
  ScriptFileCache cache;
  Write("begin A end.");
  EXPECT_EQ(Text(cache), "begin A end.");
  Write("begin B end.");
  EXPECT_EQ(Text(cache), "begin B end.");
  // Replaced by another file (a new inode), as editors save.
  const std::string other = path_ + ".new";
  std::ofstream(other, std::ios::binary) << "begin C end.";
  fs::rename(other, path_);
  EXPECT_EQ(Text(cache), "begin C end.");
  EXPECT_EQ(cache.reads(), 3u);
}

// Once settled, an unchanged file is not read again; an edit of the same size still is, and so is a
// change of the encoding setting.
TEST_F(ScriptFileCacheTest, SettledFileIsKeptUntilItChanges) {
  ScriptFileCache cache(50ms);
  Write("'\xD0\xBF'\n");
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(Text(cache), "'\xEF'\r\n");
  EXPECT_EQ(Text(cache), "'\xEF'\r\n");
  EXPECT_EQ(cache.reads(), 1u);
  EXPECT_EQ(Text(cache, ScriptEncoding::Cp1251), "'\xD0\xBF'\r\n");
  EXPECT_EQ(cache.reads(), 2u);

  Write("'\xD0\xB0'\n");
  EXPECT_EQ(Text(cache), "'\xE0'\r\n");
  EXPECT_EQ(cache.reads(), 3u);
}

TEST_F(ScriptFileCacheTest, UnreadableFileGivesAnErrorAndIsForgotten) {
  ScriptFileCache cache(0ms);
  Write("begin end.");
  EXPECT_EQ(Text(cache), "begin end.");
  fs::remove(path_);
  std::string error;
  EXPECT_EQ(cache.Read(path_, ScriptEncoding::Auto, error), nullptr);
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  EXPECT_EQ(cache.size(), 0u);
  error.clear();
  EXPECT_EQ(cache.Read(dir_.string(), ScriptEncoding::Auto, error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qova
