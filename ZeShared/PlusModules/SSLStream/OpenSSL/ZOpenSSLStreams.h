#pragma once
// The plain-data streams of a TLS connection over OpenSSL. Each performs the
// handshake before its first operation and reports its failure; a failed
// verification is reported again by every later call.
//
// Cancelling either stream cancels both underlying streams, which ends the
// connection in both directions and wakes whatever waits on it: a read or
// write cut short that way reports -3. Neither cancel waits for the session,
// so it reaches a read or write blocked in the network.
//
// Read results: 0 with the count; -102 nothing decrypted yet; -103 the peer
// closed the connection properly; -106 the connection ended or failed
// without that; -3 cancelled; -1 any other failure. Write results: 0, -101
// when the handshake is still under way, -3 cancelled, -1 otherwise.

#include <cstdint>
#include <mutex>

#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "security/ZSSLStream.h"

class ZRunLoop;
class ZSSL;
class ZSocket;

class ZOpenSSLInputStream : public ZSSLInputStream, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZOpenSSLInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZOpenSSLInputStream, ZSSLInputStream, MStreamSocketInfo>(this, name);
  }

  static ZSmartPtr<ZOpenSSLInputStream> create(ZSSL* session, ZInputStream* input, ZOutputStream* output);

  // The handshake's failure, or -102 when it is still under way as the time
  // runs out (it goes on at the next call); then 0 at once while OpenSSL may
  // hold decrypted data, else the underlying stream's wait for what is left
  // of the time.
  int32_t waitForDataWithTimeout(double seconds) override;
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  void cancel() override;
  ZSmartPtr<MRunLoopSource> runLoopSource() override;
  ZSmartPtr<ZSocket> socket() override;

 private:
  ZOpenSSLInputStream(ZSSL* session, ZInputStream* input, ZOutputStream* output);
  ~ZOpenSSLInputStream() override;

  // Held for a whole read, handshake included; cancel never takes it.
  ZMutexInline m_readMutex;
  ZSmartPtr<ZSSL> m_session;
  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
};

class ZOpenSSLOutputStream : public ZSSLOutputStream, public MOutputStreamAsyncWrite, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZOpenSSLOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZOpenSSLOutputStream, ZSSLOutputStream, MOutputStreamAsyncWrite, MStreamSocketInfo>(this, name);
  }

  static ZSmartPtr<ZOpenSSLOutputStream> create(ZSSL* session, ZInputStream* input, ZOutputStream* output);

  int32_t write(const void* bytes, uint64_t length) override;
  void cancel() override;
  // Before the handshake has completed, the bytes wait for an asynchronous
  // handshake (started here) and go out after it; its failure reaches the
  // completion instead. The completion gets this stream. Always 0; the next
  // call waits for the completion of the previous one.
  int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                     ZOutputStreamAsyncCompletion* completion) override;
  void cancelAsyncWrite() override;
  ZSmartPtr<ZSocket> socket() override;

 private:
  ZOpenSSLOutputStream(ZSSL* session, ZInputStream* input, ZOutputStream* output);
  ~ZOpenSSLOutputStream() override;

  void onPendingHandshakeDone(int32_t result);
  void onAsyncWriteDone(ZOutputStream* stream, int32_t result);
  // Writes through the session's asynchronous write; a failure to start
  // reaches the completion through the run loop.
  void startAsyncWrite(ZRunLoop* runLoop, const void* bytes, uint64_t length);
  void completeAsync(int32_t result);

  // Guards the fields below, never held across the session's calls.
  ZMutexInline m_fieldMutex;
  ZSmartPtr<ZSSL> m_session;
  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
  ZSmartPtr<ZMutableData> m_pending;
  ZSmartPtr<ZOutputStreamAsyncCompletion> m_completion;
  ZSmartPtr<ZRunLoop> m_pendingRunLoop;
};
