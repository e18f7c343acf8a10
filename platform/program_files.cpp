#include "platform/program_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"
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

// Why a file cannot be written, as the warning and the raised error say it.
class FileFailure {
 public:
  explicit FileFailure(std::string why) : why_(std::move(why)) {}
  // Reads errno before anything else can change it.
  static FileFailure FromErrno(std::string_view step) {
    const int error = errno;
    return FileFailure(std::string(step) + ": " + std::strerror(error));
  }
  const std::string& Why() const { return why_; }

 private:
  std::string why_;
};

// Opens `path` as a directory that is no link and belongs to this user; the
// files in it are then as private as the user made it.
FileDescriptor OpenOwnDirectory(const std::string& path) {
  FileDescriptor directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (directory.Get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      throw FileFailure(path + " is not a directory (or is a symbolic link)");
    }
    const FileFailure failure = FileFailure::FromErrno("cannot open");
    throw FileFailure(path + ": " + failure.Why());
  }
  struct stat status {};
  if (::fstat(directory.Get(), &status) != 0) throw FileFailure::FromErrno("fstat");
  if (status.st_uid != ::geteuid()) {
    throw FileFailure(path + " belongs to another user");
  }
  return directory;
}

// A fresh file next to the final one, created by us alone: a link or file
// planted at that name makes the attempt fail, never followed.
std::string CreateTemporaryFile(int directory, const std::string& name, int& fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(g_random_int()) + ".tmp";
    fd = ::openat(directory, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return temporary;
    if (errno != EEXIST) throw FileFailure::FromErrno("cannot create a temporary file");
  }
  throw FileFailure("no free temporary file name");
}

// Writes `content` whole into a temporary file, then renames it over
// `name`: a link at the name is replaced, and a reader sees the old file or
// the new one, never half of it.
void ReplaceFile(const std::string& path, std::string_view content) {
  const std::size_t slash = path.rfind('/');
  const std::string directoryPath =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") throw FileFailure("no file name");

  const FileDescriptor directory = OpenOwnDirectory(directoryPath);
  int fd = -1;
  const std::string temporary = CreateTemporaryFile(directory.Get(), name, fd);
  FileDescriptor file(fd);
  try {
    if (!WriteAll(file.Get(), content)) throw FileFailure::FromErrno("write");
    if (!file.Close()) throw FileFailure::FromErrno("close");
    if (::renameat(directory.Get(), temporary.c_str(), directory.Get(), name.c_str()) != 0) {
      throw FileFailure::FromErrno("rename");
    }
  } catch (const FileFailure&) {
    ::unlinkat(directory.Get(), temporary.c_str(), 0);
    throw;
  }
}

// The directory is looked up for every page written; what is wrong with it
// is said once, and again only once it has changed or been put right in
// between. An empty problem means the directory is fine.
void TellDirectoryProblem(const std::string& problem) {
  static std::mutex mutex;
  static std::string lastTold;
  const std::lock_guard lock(mutex);
  if (problem == lastTold) return;
  lastTold = problem;
  if (!problem.empty()) g_warning("%s", problem.c_str());
}

// An existing program directory must be the user's own and private: a
// looser mode would let another user plant a link in it.
void MakeDirectoryPrivate(const std::string& directory) {
  try {
    const FileDescriptor own = OpenOwnDirectory(directory);
    struct stat status {};
    if (::fstat(own.Get(), &status) != 0) throw FileFailure::FromErrno("fstat");
    if ((status.st_mode & 0077) != 0 && ::fchmod(own.Get(), 0700) != 0) {
      const FileFailure failure = FileFailure::FromErrno("cannot set mode 0700");
      throw FileFailure(directory + ": " + failure.Why());
    }
    TellDirectoryProblem("");
  } catch (const FileFailure& failure) {
    TellDirectoryProblem("Program directory not used: " + failure.Why());
  }
}

}  // namespace

std::string ProgramDirectory() {
  std::string cache = CacheDirectory();
  while (!cache.empty() && cache.back() == '/')
    cache.pop_back();
  std::string directory = cache + "/korvane";
  if (g_mkdir_with_parents(cache.empty() ? "/" : cache.c_str(), 0700) != 0) {
    const std::string why = std::strerror(errno);
    TellDirectoryProblem("Cannot create " + cache + ": " + why);
    return directory;
  }
  if (::mkdir(directory.c_str(), 0700) == 0) {
    TellDirectoryProblem("");
    return directory;
  }
  if (errno == EEXIST) {
    MakeDirectoryPrivate(directory);
  } else {
    const std::string why = std::strerror(errno);
    TellDirectoryProblem("Cannot create " + directory + ": " + why);
  }
  return directory;
}

std::string PrivateDirectory::Path() {
  if (!path_.empty()) return path_;
  std::string made = ProgramDirectory() + "/host-XXXXXX";
  if (g_mkdtemp_full(made.data(), 0700) == nullptr) {
    const std::string why = std::strerror(errno);
    g_warning("Cannot make a directory of this process's own for its pages: %s: %s", made.c_str(),
              why.c_str());
    Raise(ErrorKind::kInvalidArgument, "Cannot make " + made + ": " + why);
  }
  path_ = std::move(made);
  return path_;
}

// Only what this process wrote is in it: its pages, and temporary files
// that a write did not get to rename. Nothing is followed.
PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) return;
  try {
    FileDescriptor directory = OpenOwnDirectory(path_);
    DIR* listing = ::fdopendir(directory.Get());
    if (listing == nullptr) throw FileFailure::FromErrno("cannot read " + path_);
    const int fd = directory.Release();  // closedir closes it
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(listing);
    if (::rmdir(path_.c_str()) != 0) throw FileFailure::FromErrno("cannot remove " + path_);
  } catch (const FileFailure& failure) {
    g_warning("%s", failure.Why().c_str());
  }
}

void WriteTextFile(const std::string& path, std::string_view content) {
  try {
    ReplaceFile(path, content);
  } catch (const FileFailure& failure) {
    g_warning("%s not written: %s", path.c_str(), failure.Why().c_str());
    Raise(ErrorKind::kInvalidArgument, "Cannot write " + path + ": " + failure.Why());
  }
}

}  // namespace korvane
