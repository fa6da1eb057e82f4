#pragma once
// File handles over POSIX descriptors. A handle is also a run-loop source
// watched by its descriptor, so an I/O loop can wait for it.

#include <cstdint>
#include <string>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZFileHandle.h"
#include "foundation/ZMutexInline.h"

template <class T>
class ZClassRegistration;

// The file-system form of a path, copied out of the string's cache at once
// (another thread asking the same string for another form replaces it); false
// for a null path or one that has no file-system form.
bool zFileSystemPath(const ZString* path, std::string* bytes);

class ZFileHandlePosix : public ZFileHandle, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "ZFileHandlePosix";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZFileHandlePosix, ZFileHandle, MRunLoopSourceNative>(this, name);
  }

  // Opens the path with the flags (O_CLOEXEC is added) and mode: 0 and the
  // handle, or the mapped errno.
  static int32_t open(const ZString* path, int flags, uint32_t mode, ZSmartPtr<ZFileHandle>* handle);
  // Over a descriptor the caller hands over; closeOnDestroy says whether the
  // handle closes it when it goes.
  static ZSmartPtr<ZFileHandlePosix> createWithDescriptor(int32_t descriptor, bool closeOnDestroy);

  int32_t waitReadable(double seconds) override;
  int32_t read(void* buffer, uint64_t size, int64_t* count) override;
  int32_t write(const void* bytes, uint64_t length, int64_t* count) override;
  int64_t seekToEnd() override;
  int32_t seek(int64_t offset) override;
  int64_t position() override;
  int32_t synchronize() override;
  int32_t close() override;
  int32_t fileDescriptor() override;

  int32_t nativeDescriptor() override { return fileDescriptor(); }

 private:
  friend class ZClassRegistration<ZFileHandlePosix>;
  // A closed handle: what the class registry makes.
  ZFileHandlePosix() = default;
  ZFileHandlePosix(int32_t descriptor, bool closeOnDestroy)
      : m_closeOnDestroy(closeOnDestroy), m_descriptor(descriptor) {}
  ~ZFileHandlePosix() override;

  ZMutexInline m_mutex;
  bool m_closeOnDestroy = false;
  int32_t m_descriptor = -1;
  // An eventfd that close() signals, so that a wait polling without the mutex
  // ends at once rather than at its next step; made by the first wait.
  int32_t m_wakeDescriptor = -1;
};
