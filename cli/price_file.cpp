#include "cli/price_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

// A price file is text a person keeps; one this large is not one.
constexpr off_t kLargestFile = 256 * 1024 * 1024;

std::string Reason(int error) {
  return std::strerror(error);
}

bool ReadAll(int fd, off_t size, std::string& text) {
  text.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count =
        pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  text.resize(done);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// The directory of a file just made, so that its name lasts as its
// contents do.
void SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool AppendPriceEntries(const std::string& path, const PriceEntries& entries, PriceFormat format,
                        bool clobber, AppendCount& count, std::string& error) {
  count = {};
  const auto fail = [&](const std::string& why) {
    error = "cannot append to " + path + ": " + why;
    return false;
  };
  const bool existed = access(path.c_str(), F_OK) == 0;
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(Reason(errno));
  struct stat status {};
  std::string text;
  if (fstat(fd, &status) != 0) {
    const int why = errno;
    close(fd);
    return fail(Reason(why));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return fail("not a regular file");
  }
  if (status.st_size > kLargestFile) {
    close(fd);
    return fail("larger than 256 MiB");
  }
  if (!ReadAll(fd, status.st_size, text)) {
    const int why = errno;
    close(fd);
    return fail(Reason(why));
  }
  const std::set<std::string> held = clobber ? std::set<std::string>() : PriceKeysIn(text, format);
  std::string added;
  for (const PriceLine& line : entries.lines) {
    if (held.contains(PriceKey(line.entry, format))) {
      ++count.alreadyThere;
      continue;
    }
    added += line.text;
    ++count.added;
  }
  // Whole lines: a file that does not end its last line gets its end first.
  if (!added.empty() && !text.empty() && text.back() != '\n') added.insert(added.begin(), '\n');
  // What was written is taken back after any failure: the file holds the
  // new entries whole, or not at all.
  const auto undo = [&](int why) {
    if (ftruncate(fd, status.st_size) == 0) fsync(fd);
    close(fd);
    if (!existed) unlink(path.c_str());
    return fail(Reason(why));
  };
  if (!added.empty() && !WriteAll(fd, added)) return undo(errno);
  if (fsync(fd) != 0) return undo(errno);
  if (close(fd) != 0 && errno != EINTR) {
    const int why = errno;
    if (existed) {
      truncate(path.c_str(), status.st_size);
    } else {
      unlink(path.c_str());
    }
    return fail(Reason(why));
  }
  if (!existed) SyncDirectoryOf(path);
  return true;
}

}  // namespace korvane
