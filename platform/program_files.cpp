#include "platform/program_files.h"

#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/error.h"

namespace korvane {
namespace {

// XDG tells us to ignore a relative path in its variables.
std::string AbsoluteEnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string HomeDirectory() {
  std::string home = AbsoluteEnvironmentPath("HOME");
  if (!home.empty()) return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string CacheDirectory() {
  std::string cache = AbsoluteEnvironmentPath("XDG_CACHE_HOME");
  if (!cache.empty()) return cache;
  return HomeDirectory() + "/.cache";
}

[[noreturn]] void RaiseFileError(const std::string& path, int error) {
  Raise(ErrorKind::kInvalidArgument, "Cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

std::string ProgramDirectory() {
  std::string cache = CacheDirectory();
  while (!cache.empty() && cache.back() == '/')
    cache.pop_back();
  std::string directory = cache + "/korvane";
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
    std::fprintf(stderr, "korvane: cannot create %s: %s\n", directory.c_str(),
                 std::strerror(errno));
  }
  return directory;
}

void WriteTextFile(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) RaiseFileError(path, errno);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      RaiseFileError(path, error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) RaiseFileError(path, errno);
}

}  // namespace korvane
