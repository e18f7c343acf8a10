#include "platform/file_descriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace korvane {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  return std::exchange(fd_, -1);
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  // Not retried on EINTR: Linux has closed the descriptor either way, and
  // a second close could close one that another thread just opened.
  return ::close(std::exchange(fd_, -1)) == 0;
}

bool WriteAll(int fd, std::string_view data) {
  // send() is what keeps a closed socket from raising SIGPIPE; anything
  // that is not a socket says so at once and takes write() instead.
  bool socket = true;
  while (!data.empty()) {
    ssize_t written = -1;
    if (socket) {
      written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (written < 0 && errno == ENOTSOCK) {
        socket = false;
        continue;
      }
    } else {
      written = ::write(fd, data.data(), data.size());
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A write of nothing for something to write would loop for ever.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace korvane
