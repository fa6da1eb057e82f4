#pragma once
// One asynchronous read of an input stream, driven by a run loop: when bytes are
// already there the read is posted to the loop at once, otherwise the stream's
// run-loop source is registered and the read is made when the loop reports it
// ready. The completion runs on the loop's thread, at most once per start.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStream.h"

// Invoked with the read's result: 0 (bytes delivered), -103, a failure, or -1
// when the run loop reported an error on the source. A source that reports
// the end while bytes are still there gets them delivered first; the end comes
// with the next read.
using ZInputStreamReadCompletion = ZSelectorMethod<void(int32_t)>;

class ZInputStreamAsyncReader : public ZObject {
 public:
  static constexpr char kClassName[] = "ZInputStreamAsyncReader";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZInputStreamAsyncReader, ZObject>(this, name); }

  static ZSmartPtr<ZInputStreamAsyncReader> create();

  // Starts one read of at most size bytes into the caller's buffer, which stays
  // valid until the completion ran or stop returned; the count, when asked
  // for, receives the read's count. A read still pending is dropped as by
  // stop. -5 when the stream, the run loop or the completion is missing.
  int32_t start(ZInputStream* stream, ZRunLoop* runLoop, void* buffer, uint64_t size, uint64_t* count,
                ZInputStreamReadCompletion* completion);
  // Ends a pending read without calling its completion.
  void stop();

 private:
  ZInputStreamAsyncReader() = default;
  ~ZInputStreamAsyncReader() override;

  // Run-loop callbacks, on the loop's thread.
  void handleEvent(MRunLoopSource* source, int32_t events);
  void tryRead();
  // Reads once and completes, or arms a wait when nothing is there and the
  // source has not reported the end. The completion runs without the mutex.
  void readNow(bool sourceEnded);

  // These three run under the mutex.
  // Registers the stream's source unless one is registered already.
  int32_t arm();
  // Removes the registration and any posted read, so neither runs after the
  // read has completed or was stopped.
  void disarm();
  // Disarms and takes the completion, leaving the reader idle.
  ZSmartPtr<ZInputStreamReadCompletion> finish();

  ZMutexInline m_mutex;
  ZSmartPtr<ZInputStream> m_stream;
  ZSmartPtr<ZInputStreamReadCompletion> m_completion;
  uint64_t m_size = 0;
  ZSmartPtr<MRunLoopSource> m_armedSource;
  void* m_buffer = nullptr;
  uint64_t* m_count = nullptr;
  ZSmartPtr<ZRunLoop> m_runLoop;
  // The listener registered with every armed source; it does not hold the
  // reader, the registration does.
  ZSmartPtr<ZRunLoopSourceListener> m_handler;
};
