#pragma once
// Small files that the application keeps for itself (the keychain, the user
// defaults): read whole without following links, and replaced in one rename
// of a synced temporary file, so a reader sees the old file or the new one,
// never a mix, and a crash leaves one of them. Writers in several processes
// serialise on an exclusive lock of the folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"

// An open descriptor, closed when it goes.
class ZFileDescriptor {
 public:
  ZFileDescriptor() = default;
  explicit ZFileDescriptor(int descriptor) : m_descriptor(descriptor) {}
  ZFileDescriptor(ZFileDescriptor&& other) noexcept : m_descriptor(other.m_descriptor) { other.m_descriptor = -1; }
  ZFileDescriptor& operator=(ZFileDescriptor&& other) noexcept {
    std::swap(m_descriptor, other.m_descriptor);
    return *this;
  }
  ZFileDescriptor(const ZFileDescriptor&) = delete;
  ZFileDescriptor& operator=(const ZFileDescriptor&) = delete;
  ~ZFileDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  int get() const { return m_descriptor; }
  // Closes now, for the result of the close.
  int32_t close() {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return ::close(descriptor) == 0 ? 0 : zResultFromErrno();
  }

 private:
  int m_descriptor = -1;
};

// The folder, without following a link in its place; made with mode 0700
// when asked and missing (its parent must exist). -506 when missing and not
// to be made.
int32_t zOpenPrivateFolder(const std::string& path, bool create, ZFileDescriptor* folder);

// Takes the folder's exclusive lock, held until the descriptor is closed;
// other holders in this or another process wait. 0 or the failure.
int32_t zLockFolder(const ZFileDescriptor& folder);

// Writes the bytes to a new file of mode 0600 in the folder, synced, then
// gives it the name: in place of an existing file when replacing, else only
// when the name is free (-503 when it is taken). The folder is synced too.
int32_t zWriteFileAt(int folder, const std::string& name, const uint8_t* bytes, size_t length, bool replace);

// The whole regular file of that name in the folder, link not followed: 0,
// kZResultFileNotFound when there is none, kZResultFail when it is longer than
// the limit or no regular file, or the read's code. Bytes is a vector of bytes (any allocator).
// The check, int32_t(int descriptor, const struct stat&), judges the opened
// file before a byte is read; anything but 0 is the result. Judging the
// descriptor itself, not the path, leaves no time for the file to be swapped.
template <class Bytes, class Check>
int32_t zReadFileAt(int folder, const char* name, uint64_t limit, Bytes* bytes, Check check) {
  // Non-blocking, so a pipe put in the file's place cannot hold the open.
  ZFileDescriptor file(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return zResultFromErrno();
  struct stat status;
  if (fstat(file.get(), &status) != 0) return zResultFromErrno();
  if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > limit) return kZResultFail;
  if (const int32_t checked = check(file.get(), status); checked != 0) return checked;
  Bytes contents(static_cast<size_t>(status.st_size) + 1);
  size_t length = 0;
  for (;;) {
    const ssize_t count = read(file.get(), contents.data() + length, contents.size() - length);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return zResultFromErrno();
    if (count == 0) break;
    length += static_cast<size_t>(count);
    // Grown while being read: more than the limit allows is refused.
    if (length == contents.size()) {
      if (length > limit) return kZResultFail;
      contents.resize(std::min<uint64_t>(limit + 1, 2 * contents.size()));
    }
  }
  contents.resize(length);
  *bytes = std::move(contents);
  return kZResultOK;
}

template <class Bytes>
int32_t zReadFileAt(int folder, const char* name, uint64_t limit, Bytes* bytes) {
  return zReadFileAt(folder, name, limit, bytes, [](int, const struct stat&) { return int32_t{0}; });
}
