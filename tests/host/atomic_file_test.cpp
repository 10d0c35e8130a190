// Files the bot writes: whole or not at all, keeping what the operator set on them.
#include "host/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace qova {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}
bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}
// Everything in the folder but `keep`: a temporary file left behind shows here.
QStringList Others(const QString& folder, const QStringList& keep) {
  QStringList names =
      QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : keep) names.removeAll(name);
  return names;
}

TEST(WriteFileWhole, KeepsModeOwnerAndLinks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString() + "/";
  const mode_t mask = umask(022);
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
    mode_t mode;
    const char* target;  // where the text lands: the path itself, or a link's target
  };
  const Case cases[] = {
      {"new.ini", [](const std::string&) {}, 0644, "new.ini"},
      {"secret.ini",
       [](const std::string& path) {
         std::ofstream(path) << "password=x\n";
         chmod(path.c_str(), 0600);
         if (geteuid() == 0) {
           EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);  // another user's file
         }
       },
       0600, "secret.ini"},
      {"linked.ini",
       [&](const std::string& path) {
         std::ofstream(folder + "real.ini") << "old\n";
         chmod((folder + "real.ini").c_str(), 0640);
         symlink("real.ini", path.c_str());
       },
       0640, "real.ini"},
      {"dangling.ini", [](const std::string& path) { symlink("made.ini", path.c_str()); }, 0644, "made.ini"},
  };
  for (const Case& c : cases) {
    const std::string path = folder + c.name;
    c.prepare(path);
    std::string error;
    ASSERT_TRUE(WriteFileWhole(path, "[main]\r\nport=1\r\n", error)) << c.name << ": " << error;
    EXPECT_EQ(Read(path), "[main]\r\nport=1\r\n") << c.name;
    EXPECT_EQ(Read(folder + c.target), "[main]\r\nport=1\r\n") << c.name;
    EXPECT_EQ(ModeOf(folder + c.target), c.mode) << c.name;
    EXPECT_EQ(IsLink(path), std::string(c.name) != c.target) << c.name;
  }
  if (geteuid() == 0) {
    struct stat info {};
    stat((folder + "secret.ini").c_str(), &info);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  umask(mask);
  EXPECT_TRUE(
      Others(dir.path(), {"new.ini", "secret.ini", "linked.ini", "real.ini", "dangling.ini", "made.ini"})
          .isEmpty());
}

// A write that cannot be done leaves the old file as it was and nothing beside it: a full file system
// (a small tmpfs, so root only) and a folder that is not there.
TEST(WriteFileWhole, FailureLeavesTheOldFile) {
  std::string error;
  EXPECT_FALSE(WriteFileWhole("/nonexistent-folder/Scripts.list", "a.pas\r\n", error));
  EXPECT_FALSE(error.empty());

  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string root = dir.path().toStdString();
  if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string list = root + "/Scripts.list";
  std::ofstream(list, std::ios::binary) << "a.pas\r\nb.pas\r\n";
  {
    std::ofstream filler(root + "/filler", std::ios::binary);
    filler << std::string(1 << 20, 'x');  // fills what is left
  }
  EXPECT_FALSE(WriteFileWhole(list, std::string(32768, 'n'), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(list), "a.pas\r\nb.pas\r\n");
  EXPECT_TRUE(Others(dir.path(), {"Scripts.list", "filler"}).isEmpty());
  umount(root.c_str());
}

// A process killed while it writes leaves the old text or the new one, never a part.
TEST(WriteFileWhole, AKillDuringTheWriteLeavesAWholeFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("Scripts.list").toStdString();
  const std::string before = "a.pas\r\n";
  const std::string after(8 << 20, 'n');
  for (int delayMs : {1, 5, 20, 60}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      for (;;) WriteFileWhole(path, after, error);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = Read(path);
    EXPECT_TRUE(now == before || now == after) << delayMs << " ms: " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace qova
