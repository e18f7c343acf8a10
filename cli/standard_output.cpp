#include "cli/standard_output.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

namespace korvane {
namespace {

// Writes on descriptor 1 in blocks; after the first failure it takes
// nothing more, and the stream on it turns bad.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
      const ssize_t written = write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error_ = written < 0 ? errno : EIO;
        break;
      }
      at += written;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  std::array<char, 64 * 1024> buffer_{};
  int error_ = 0;
};

// Never destroyed: the streams flush std::cout once more as the program
// ends, after the statics of this file may have gone.
DescriptorBuffer& Buffer() {
  static DescriptorBuffer* const buffer = new DescriptorBuffer;
  return *buffer;
}

void FillIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  const int opened = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

}  // namespace

void TakeOverStandardOutput() {
  for (int fd = 0; fd <= 2; ++fd)
    FillIfClosed(fd);
  std::cout.rdbuf(&Buffer());
}

int FinishStandardOutput(int status) {
  std::cout.flush();
  int error = Buffer().Error();
  if (error == 0 && close(STDOUT_FILENO) != 0 && errno != EINTR) error = errno;
  if (error == 0) return status;
  if (error == EPIPE) {
    // Someone stopped reading (`korvane ... | head`): not worth a word.
    signal(SIGPIPE, SIG_DFL);
    raise(SIGPIPE);
    return 128 + SIGPIPE;  // the signal is blocked
  }
  const std::string line =
      std::string("korvane: cannot write output: ") + std::strerror(error) + "\n";
  std::cerr << line << std::flush;
  return 1;
}

}  // namespace korvane
