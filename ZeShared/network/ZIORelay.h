#pragma once
// Stream relays on a run loop.
//
// ZIORelaySingle copies everything that arrives on an input stream to an
// output stream: read a block of up to 32 KiB, write it asynchronously, and
// only then read the next, so one block per direction is in flight and a slow
// receiver slows the sender down through its transport. When the input ends
// (-103) or a read or write fails, the finished listeners get (relay, code)
// once; neither stream is closed.
//
// ZIORelay joins two of them between a local connection (the c side) and the
// other end (the a side): "c->a" and "a->c". The directions are independent:
// one ending (a half-close) leaves the other copying. Its finished listeners
// get (relay, code) once for each direction that ends. Letting the relay go
// stops both directions.
//
// Reads, writes and listener calls happen on the loop's thread; the owner
// starts, stops and lets go of a relay there too (or before the loop runs it).

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZData.h"
#include "foundation/ZInputStreamAsyncReader.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"

class ZIORelaySingle : public ZObject {
 public:
  static constexpr char kClassName[] = "ZIORelaySingle";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIORelaySingle, ZObject>(this, name); }

  static constexpr uint64_t kBlockSize = 32'768;

  // Null for a missing loop or input, or an output that cannot write
  // asynchronously. The name is a label and is not copied.
  static ZSmartPtr<ZIORelaySingle> create(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output, const char* name);

  void start();
  // Stops reading and drops a pending write's completion; the listeners are
  // not called.
  void stop();
  ZCallback<ZIORelaySingle*, int32_t>& finishedListeners() { return m_finished; }
  const char* name() const { return m_name; }
  // "RS: isRead 1 write pending 1" followed by the output stream's description
  // while a block is being written.
  ZSmartPtr<ZString> description() const override;

 private:
  ZIORelaySingle(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output, const char* name);
  ~ZIORelaySingle() override;

  // On the loop's thread.
  void readDone(int32_t result);
  void writeDone(ZOutputStream* stream, int32_t result);
  // Under the mutex.
  void startRead();
  void finish(int32_t result);

  mutable ZMutexInline m_mutex;
  const ZSmartPtr<ZRunLoop> m_loop;
  const char* const m_name;
  const ZSmartPtr<ZInputStream> m_input;
  const ZSmartPtr<ZInputStreamAsyncReader> m_reader;
  uint64_t m_lastCount = 0;
  const ZSmartPtr<ZOutputStream> m_output;
  MOutputStreamAsyncWrite* const m_asyncWrite;
  const ZSmartPtr<ZMutableData> m_buffer;
  bool m_reading = false;
  bool m_writing = false;
  int32_t m_pendingWrites = 0;
  const ZSmartPtr<ZInputStreamReadCompletion> m_readDone;
  const ZSmartPtr<ZOutputStreamAsyncCompletion> m_writeDone;
  ZCallback<ZIORelaySingle*, int32_t> m_finished;
};

class ZIORelay : public ZObject {
 public:
  static constexpr char kClassName[] = "ZIORelay";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZIORelay, ZObject>(this, name); }

  // "c->a" copies the c input to the a output, "a->c" the a input to the c
  // output. Null when either direction cannot be made.
  static ZSmartPtr<ZIORelay> create(ZRunLoop* loop, ZInputStream* cInput, ZOutputStream* cOutput, ZInputStream* aInput,
                                    ZOutputStream* aOutput, const char* name);

  // Starts "c->a", then "a->c".
  void start();
  ZCallback<ZIORelay*, int32_t>& finishedListeners() { return m_finished; }
  const char* name() const { return m_name; }
  // "a2c: " and the "a->c" description, a line feed, "c2a: " and the "c->a"
  // description, a line feed.
  ZSmartPtr<ZString> description() const override;

 private:
  ZIORelay(ZIORelaySingle* cToA, ZIORelaySingle* aToC, const char* name);
  ~ZIORelay() override;

  void directionFinished(int32_t result);

  const ZSmartPtr<ZIORelaySingle> m_cToA;
  const ZSmartPtr<ZIORelaySingle> m_aToC;
  const char* const m_name;
  ZCallback<ZIORelay*, int32_t> m_finished;
};
