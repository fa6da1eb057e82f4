#pragma once
// Streams over file handles, so that code written against streams can read a
// file or write a file or standard output. Every operation forwards to the
// handle; neither stream counts its bytes.
//
// A stream without a handle (after setFileHandle of null) answers only
// setFileHandle and openPath; its other operations fail with -120.

#include <cstdint>

#include "foundation/ZFileHandle.h"
#include "foundation/ZStream.h"

class ZString;

class ZFileInputStream : public ZInputStream, public MStreamSeeking {
 public:
  static constexpr char kClassName[] = "ZFileInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZFileInputStream, ZInputStream, MStreamSeeking>(this, name);
  }

  // Without a handle.
  static ZSmartPtr<ZFileInputStream> create();
  // On the file opened for reading; null when it cannot be opened.
  static ZSmartPtr<ZFileInputStream> createWithPath(const ZString* path);

  // The handle's waitReadable: -3 when a cancel closed the file meanwhile,
  // -120 once it is closed.
  int32_t waitForDataWithTimeout(double seconds) override;
  // One read of the handle; -103 at the end of the file. -102 when nothing is
  // there now (an empty pipe), rather than blocking where a cancel cannot reach.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // Marks the stream cancelled and closes its file for good, which ends a
  // wait in progress on another thread.
  void cancel() override;
  // The handle, watched by its descriptor.
  ZSmartPtr<MRunLoopSource> runLoopSource() override;

  // Stores the handle even when it is null: -1 for null, else 0.
  int32_t setFileHandle(ZFileHandle* handle);
  // Opens the path for reading: 0, or -1 when it cannot be opened.
  int32_t openPath(const ZString* path);
  // From the start of the file: 0 or -1.
  int32_t seek(int64_t offset) override;
  int64_t position() override;
  // The file's size; the position is left at the end of the file.
  int64_t length() override;

 private:
  ZFileInputStream() = default;

  ZSmartPtr<ZFileHandle> handle() const;

  ZSmartPtr<ZFileHandle> m_handle;
};

class ZFileOutputStream : public ZOutputStream, public MOutputStreamFlush {
 public:
  static constexpr char kClassName[] = "ZFileOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZFileOutputStream, ZOutputStream, MOutputStreamFlush>(this, name);
  }

  // Null for a null handle.
  static ZSmartPtr<ZFileOutputStream> createWithFileHandle(ZFileHandle* handle);
  // On descriptor 1, which the stream never closes.
  static ZSmartPtr<ZFileOutputStream> standardOutput();

  // One write of the handle: its failure, -103 when fewer bytes than length
  // were written, else 0.
  int32_t write(const void* bytes, uint64_t length) override;
  // Cancelling only marks the stream: the file stays open and writes go on.

  int32_t setFileHandle(ZFileHandle* handle);
  // Creates or truncates the file (mode 0644): 0, or -1 when it cannot be opened.
  int32_t openPath(const ZString* path);
  // fsync of the file: 0 or the result code.
  int32_t flush() override;
  // -1 for a negative offset.
  int32_t seek(int64_t offset);
  int64_t position();
  // The file's size; the position is left at the end of the file.
  int64_t length();

 private:
  ZFileOutputStream() = default;

  ZSmartPtr<ZFileHandle> handle() const;

  ZSmartPtr<ZFileHandle> m_handle;
};
