#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace korvane {
namespace {

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesWhatItOwnsAndNothingItHandedOver) {
  int closed = -1;
  int handedOver = -1;
  int replaced = -1;
  {
    FileDescriptor owner(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    closed = owner.Get();
    FileDescriptor other(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    handedOver = other.Release();
    FileDescriptor moved(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    replaced = moved.Get();
    moved = FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(IsOpen(replaced));
    EXPECT_TRUE(moved.IsOpen());
  }
  EXPECT_FALSE(IsOpen(closed));
  EXPECT_TRUE(IsOpen(handedOver));
  ::close(handedOver);
}

// A pipe takes a page at a time: the loop has to go on after every short
// write, and the reader gets every byte in order.
TEST(WriteAll, WritesEverythingThroughShortWrites) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  FileDescriptor reader(ends[0]);
  FileDescriptor writer(ends[1]);
  ::fcntl(writer.Get(), F_SETPIPE_SZ, 4096);
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>('a' + i % 26);
  bool written = false;
  std::thread writing([&] {
    written = WriteAll(writer.Get(), data);
    writer.Close();
  });
  std::string read;
  char buffer[1000];
  for (ssize_t n; (n = ::read(reader.Get(), buffer, sizeof buffer)) > 0;)
    read.append(buffer, static_cast<std::size_t>(n));
  writing.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(read, data);
}

TEST(WriteAll, ASocketWhosePeerHasGoneFailsWithoutASignal) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  FileDescriptor mine(ends[0]);
  ::close(ends[1]);
  errno = 0;
  // SIGPIPE would end the test program here.
  EXPECT_FALSE(WriteAll(mine.Get(), "to nobody"));
  EXPECT_EQ(errno, EPIPE);
}

TEST(WriteAll, AClosedDescriptorFails) {
  FileDescriptor file(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const int fd = file.Get();
  ASSERT_TRUE(file.Close());
  EXPECT_FALSE(WriteAll(fd, "x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(WriteAll(fd, "")) << "nothing to write is nothing to fail";
}

}  // namespace
}  // namespace korvane
