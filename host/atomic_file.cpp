#include "host/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qova {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (the path itself when it is none). A dangling link gives
// its target, which is then created; a loop gives ELOOP.
bool FinalTarget(std::string path, std::string& target, std::string& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
      return true;
    }
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
      error = std::strerror(errno);
      return false;
    }
    std::string link(buffer.data(), static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  error = std::strerror(ELOOP);
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The mode a file created now gets: 0666 less the umask. The umask can only be read by setting it;
// the bot does this on its one thread, before any file of its own is created.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WriteFileWhole(const std::string& path, std::string_view bytes, std::string& error) {
  std::string target;
  if (!FinalTarget(path, target, error)) return false;

  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;

  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = FolderOf(target) + "/." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const auto fail = [&](int code) {
    close(fd);
    unlink(temporary.c_str());
    error = std::strerror(code);
    return false;
  };
  if (!WriteAll(fd, bytes)) return fail(errno);
  // Owner first: changing it may clear the set-id bits that the mode then puts back.
  // Kept where the system lets us (root, or a group of ours); elsewhere the file becomes the bot's own.
  if (existed && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, geteuid(), old.st_gid) != 0) {
    }
  }
  if (fchmod(fd, existed ? (old.st_mode & 07777) : NewFileMode()) != 0) return fail(errno);
  // On the disk before the rename, or a crash could leave the new name on an empty file.
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    error = std::strerror(code);
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    error = std::strerror(code);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace qova
