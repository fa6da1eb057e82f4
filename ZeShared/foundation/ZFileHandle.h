#pragma once
// An open file, pipe or terminal: one read or write per call, seeking, and a
// wait for input with a time-out that another thread ends by closing the
// handle. Portable code gets handles from the creators below, which open
// through the platform implementation.
//
// After close every operation answers -1 and waitReadable answers -120.

#include <cstdint>

#include "foundation/ZObject.h"

class ZMutableData;
class ZString;

class ZFileHandle : public ZObject {
 public:
  static constexpr char kClassName[] = "ZFileHandle";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFileHandle, ZObject>(this, name); }

  // Read only; null when the file cannot be opened.
  static ZSmartPtr<ZFileHandle> fileHandleForReading(const ZString* path);
  // Write only, created or truncated with mode 0644; null when it cannot be opened.
  static ZSmartPtr<ZFileHandle> fileHandleForWriting(const ZString* path);
  // The same as result codes: 0 with the handle stored in the out slot (the
  // slot's old object released), or the mapped errno with the slot untouched;
  // -5 for a null path or one with no file-system form.
  static int32_t openForReading(const ZString* path, ZSmartPtr<ZFileHandle>* handle);
  static int32_t openForWriting(const ZString* path, ZSmartPtr<ZFileHandle>* handle);
  // Appends to an existing file; a missing file fails with -506 and nothing
  // is created.
  static int32_t openForAppending(const ZString* path, ZSmartPtr<ZFileHandle>* handle);
  // Descriptor 1, which the handle never closes on its own.
  static ZSmartPtr<ZFileHandle> standardOutput();

  // 0 once input is ready, -102 when the time-out passed first, -103 on a
  // hang-up without input, -3 when another thread closed the handle meanwhile,
  // -120 on a closed handle.
  virtual int32_t waitReadable(double seconds) = 0;
  // One read of at most size bytes. The count is stored (when asked) even when
  // negative; 0 bytes gives -103.
  virtual int32_t read(void* buffer, uint64_t size, int64_t* count) = 0;
  // One write; 0 with the count written (which may be short), else -1.
  virtual int32_t write(const void* bytes, uint64_t length, int64_t* count) = 0;
  // The file size, the position left at the end; -1 on failure.
  virtual int64_t seekToEnd() = 0;
  // From the start of the file: 0 or -1.
  virtual int32_t seek(int64_t offset) = 0;
  virtual int64_t position() = 0;
  // From the current position to the end, at most 2147483647 bytes in one
  // read; an empty data at the end of the file, null on failure.
  ZSmartPtr<ZMutableData> readToEnd();
  // fsync: 0 or the mapped errno.
  virtual int32_t synchronize() = 0;
  virtual int32_t close() = 0;
  // -1 once closed.
  virtual int32_t fileDescriptor() = 0;

 protected:
  ZFileHandle() = default;
};
