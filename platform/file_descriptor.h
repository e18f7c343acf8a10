#pragma once

#include <string_view>

namespace korvane {

// Owns one file descriptor and closes it when it goes, whatever path the
// code around it takes. Every program of the tree holds its descriptors
// this way.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }

  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Hands the descriptor over: it is no longer closed here.
  int Release();

  // Closes it now. False (errno set) when close fails: the last chance a
  // file has to say that its data did not reach the disk.
  bool Close();

 private:
  int fd_ = -1;
};

// Writes the whole of `data` to `fd`, going on after short writes and
// interruptions. False (errno set) when a write fails. A socket whose peer
// has gone gives false, not SIGPIPE.
bool WriteAll(int fd, std::string_view data);

}  // namespace korvane
