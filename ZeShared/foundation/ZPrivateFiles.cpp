#include "foundation/ZPrivateFiles.h"

#include <sys/file.h>

#include "foundation/ZGUID.h"
#include "foundation/ZString.h"

int32_t zOpenPrivateFolder(const std::string& path, bool create, ZFileDescriptor* folder) {
  bool made = false;
  if (create) {
    made = mkdir(path.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return zResultFromErrno();
  }
  ZFileDescriptor opened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.get() < 0) return zResultFromErrno();
  // The process's umask may have taken bits from a new folder; exactly 0700.
  if (made && fchmod(opened.get(), 0700) != 0) return zResultFromErrno();
  *folder = std::move(opened);
  return 0;
}

int32_t zLockFolder(const ZFileDescriptor& folder) {
  while (flock(folder.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return zResultFromErrno();
  }
  return 0;
}

int32_t zWriteFileAt(int folder, const std::string& name, const uint8_t* bytes, size_t length, bool replace) {
  const std::string temporary = "." + name + "." + ZGUID::create()->string()->utf8String();
  ZFileDescriptor file(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0) return zResultFromErrno();
  auto written = [&]() -> int32_t {
    if (fchmod(file.get(), 0600) != 0) return zResultFromErrno();
    for (size_t done = 0; done < length;) {
      const ssize_t count = write(file.get(), bytes + done, length - done);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return zResultFromErrno();
      done += static_cast<size_t>(count);
    }
    if (fsync(file.get()) != 0) return zResultFromErrno();
    if (const int32_t closed = file.close(); closed != 0) return closed;
    if (replace) return renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : zResultFromErrno();
    // A link fails when the name is taken, where a rename would replace.
    const int32_t linked = linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0 ? 0 : zResultFromErrno();
    unlinkat(folder, temporary.c_str(), 0);
    return linked;
  }();
  if (written != 0) {
    unlinkat(folder, temporary.c_str(), 0);
    return written;
  }
  return fsync(folder) == 0 ? 0 : zResultFromErrno();
}
