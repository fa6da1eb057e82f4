#include "foundation/ZFileStream.h"

#include <algorithm>
#include <mutex>

#include "foundation/ZResultCodes.h"

// --- ZFileInputStream.

ZSmartPtr<ZFileInputStream> ZFileInputStream::create() { return ZSmartPtr<ZFileInputStream>(new ZFileInputStream()); }

ZSmartPtr<ZFileInputStream> ZFileInputStream::createWithPath(const ZString* path) {
  ZSmartPtr<ZFileInputStream> stream = create();
  if (stream->openPath(path) != 0) return nullptr;
  return stream;
}

// The handle is taken under the stream's mutex and used without it, so a
// cancel from another thread reaches a wait in progress.
ZSmartPtr<ZFileHandle> ZFileInputStream::handle() const {
  std::lock_guard lock(m_mutex);
  return m_handle;
}

int32_t ZFileInputStream::waitForDataWithTimeout(double seconds) {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->waitReadable(seconds) : kZResultNotReady;
}

int32_t ZFileInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  ZSmartPtr<ZFileHandle> file = handle();
  if (!file) return kZResultNotReady;
  // A read of an empty pipe would block inside the handle, where no cancel
  // reaches it; the stream answers -102 instead, and its callers wait through
  // waitForDataWithTimeout, which a cancel ends. Files are always ready.
  if (file->waitReadable(0) == kZResultWouldBlock) return kZResultWouldBlock;
  int64_t done = 0;
  const int32_t result = file->read(buffer, size, &done);
  if (count) *count = static_cast<uint64_t>(std::max<int64_t>(done, 0));
  return result;
}

void ZFileInputStream::cancel() {
  ZInputStream::cancel();
  if (ZSmartPtr<ZFileHandle> file = handle()) file->close();
}

ZSmartPtr<MRunLoopSource> ZFileInputStream::runLoopSource() {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? zCast<MRunLoopSource>(file.get()) : nullptr;
}

int32_t ZFileInputStream::setFileHandle(ZFileHandle* handle) {
  std::lock_guard lock(m_mutex);
  m_handle.reset(handle);
  return handle ? 0 : kZResultFail;
}

int32_t ZFileInputStream::openPath(const ZString* path) {
  return setFileHandle(ZFileHandle::fileHandleForReading(path).get());
}

int32_t ZFileInputStream::seek(int64_t offset) {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->seek(offset) : kZResultNotReady;
}

int64_t ZFileInputStream::position() {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->position() : kZResultNotReady;
}

int64_t ZFileInputStream::length() {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->seekToEnd() : kZResultNotReady;
}

// --- ZFileOutputStream.

ZSmartPtr<ZFileOutputStream> ZFileOutputStream::createWithFileHandle(ZFileHandle* handle) {
  if (!handle) return nullptr;
  ZSmartPtr<ZFileOutputStream> stream(new ZFileOutputStream());
  stream->setFileHandle(handle);
  return stream;
}

ZSmartPtr<ZFileOutputStream> ZFileOutputStream::standardOutput() {
  return createWithFileHandle(ZFileHandle::standardOutput().get());
}

ZSmartPtr<ZFileHandle> ZFileOutputStream::handle() const {
  std::lock_guard lock(m_mutex);
  return m_handle;
}

int32_t ZFileOutputStream::write(const void* bytes, uint64_t length) {
  ZSmartPtr<ZFileHandle> file = handle();
  if (!file) return kZResultNotReady;
  int64_t count = 0;
  if (const int32_t result = file->write(bytes, length, &count)) return result;
  return static_cast<uint64_t>(count) < length ? kZResultEndOfStream : 0;
}

int32_t ZFileOutputStream::setFileHandle(ZFileHandle* handle) {
  std::lock_guard lock(m_mutex);
  m_handle.reset(handle);
  return handle ? 0 : kZResultFail;
}

int32_t ZFileOutputStream::openPath(const ZString* path) {
  return setFileHandle(ZFileHandle::fileHandleForWriting(path).get());
}

int32_t ZFileOutputStream::flush() {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->synchronize() : kZResultNotReady;
}

int32_t ZFileOutputStream::seek(int64_t offset) {
  if (offset < 0) return kZResultFail;
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->seek(offset) : kZResultNotReady;
}

int64_t ZFileOutputStream::position() {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->position() : kZResultNotReady;
}

int64_t ZFileOutputStream::length() {
  ZSmartPtr<ZFileHandle> file = handle();
  return file ? file->seekToEnd() : kZResultNotReady;
}
