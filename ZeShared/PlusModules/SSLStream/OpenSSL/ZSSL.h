#pragma once
// One TLS connection over OpenSSL: the SSL object, its context and the
// stream bridge, the handshake (blocking, or stepped by a run loop), the
// check of the server's certificate, and reads and writes of plain data.
//
// One recursive mutex guards every OpenSSL call, so a reader thread and a
// writer thread may share the connection. Writes never wait for the network
// under that mutex: what OpenSSL produces is collected and sent afterwards,
// in order, under a second lock that only senders take, so a writer stalled
// by a peer that is itself busy sending never keeps the reader from draining
// it. The blocking handshake waits under the mutex; nothing else may run on
// the connection before it has completed anyway.
//
// Peer verification (clients without kZSSLOptionNoVerification):
//   1. OpenSSL's verdict against the context's store: self-signed -12003,
//      any other failure -12001;
//   2. no certificate: 0 with kZSSLOptionAnonymousDH, else -12000;
//   3. the host name against the subject-alternative DNS names (-12004), or
//      the common name when there are none (-12002); an IP literal against
//      the address entries instead;
//   4. any failure so far is put to the system trust with the peer's chain:
//      a verdict of proceed or unspecified gives 0, anything else -1.
// The outcome is final for the connection.

#include <openssl/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/MRunLoopSource.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "security/ZSSLStream.h"

class ZOpenSSLBIO;
class ZOpenSSLCertificate;
class ZOpenSSLContext;
class ZRunLoop;
class ZString;

class ZSSL : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSL";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSL, ZObject>(this, name); }

  // A session over the context (set up) and the bridge; the host name is
  // sent as the server name and checked against the certificate. Null when
  // OpenSSL could not make the SSL object.
  static ZSmartPtr<ZSSL> create(ZOpenSSLContext* context, ZOpenSSLBIO* bio, uint32_t options, bool client,
                                const ZString* hostName);

  // The blocking handshake: 0 or the failure it completed with, answered at
  // once after completion; -102 or -101 when a step would have to wait
  // (with blocking streams only when the thread's ZOpenSSLBIO::WaitBound ran
  // out).
  int32_t handshake();
  // Steps the handshake on the run loop's thread, waiting for readability
  // between steps; the completion gets 0 or the failure there.
  void startAsyncHandshake(ZRunLoop* runLoop, ZSSLHandshakeCompletion* completion);
  void stopWaitingForRead();
  // Stops the asynchronous handshake and asynchronous writes.
  void cancelAsync();

  // SSL_read without waiting: SSL_get_error's code (0 with the count). A
  // transport that ends without the peer's close_notify is
  // SSL_ERROR_SYSCALL, as it is for a transport failure. The end and every
  // failure are final: later reads give the same code.
  int32_t read(void* buffer, uint64_t size, uint64_t* count);
  // What read would give now, without taking any data: SSL_ERROR_NONE when
  // decrypted data is there, SSL_ERROR_WANT_READ while a record is missing.
  int32_t peek();
  // SSL_write of every byte, blocking until sent: SSL_get_error's code;
  // SSL_ERROR_SYSCALL when sending failed (see sendFailure).
  int32_t write(const void* bytes, uint64_t length);
  // SSL_write through the run loop: the records go to the output stream's
  // asynchronous write, whose completion reports the outcome.
  int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length, ZOutputStreamAsyncCompletion* completion);

  bool isHandshakeDone();
  // The first failure of the underlying output stream, 0 while none.
  int32_t sendFailure() const { return m_sendFailure.load(); }

  ZSmartPtr<ZOpenSSLCertificate> peerCertificate();

  // 0 when a certificate with this one DNS name would cover the host name,
  // -1 otherwise: the rules of ZOpenSSLVerification.h, which also decide the
  // names of a server's certificate. Null or empty names match nothing.
  static int32_t hostNameMatches(const ZString* certificateName, const ZString* hostName);

 private:
  ZSSL(ZOpenSSLContext* context, ZOpenSSLBIO* bio, uint32_t options, bool client, const ZString* hostName);
  ~ZSSL() override;

  bool shouldVerify() const;
  // Marks the handshake done with this result.
  int32_t finishHandshake(int32_t result);
  int32_t verifyPeer();
  // Logs OpenSSL's reason and empties the thread's error queue.
  void logFailedHandshake();
  int32_t askSystemTrust(int32_t result);
  void stepAsyncHandshake();
  void completeAsyncHandshake(int32_t result);
  void waitForRead();
  void onReadable(MRunLoopSource* source, int32_t events);
  void onAsyncWriteDone(ZOutputStream* stream, int32_t result);
  // Sends what OpenSSL has collected, in order. With `wait`, the caller's
  // own bytes are sent before it returns; without, a sender already at work
  // takes them along.
  void sendCollected(bool wait);
  int32_t receive(void* buffer, uint64_t size, uint64_t* count, bool peek);

  ZMutexInline m_mutex;
  // Taken by whoever sends collected bytes; never while waiting for m_mutex.
  std::mutex m_sendMutex;
  const bool m_client;
  ZSmartPtr<ZOpenSSLBIO> m_bio;
  ZSmartPtr<ZOpenSSLContext> m_context;
  SSL* m_ssl = nullptr;
  bool m_handshakeDone = false;
  int32_t m_handshakeResult = 0;
  ZSmartPtr<ZString> m_hostName;
  const uint32_t m_options;
  // The final outcome of reading, once there is one.
  int32_t m_readFailure = 0;
  std::atomic<int32_t> m_sendFailure{0};
  bool m_waitingForRead = false;
  // The handshake is done; its completion waits for its last write.
  bool m_completionDeferred = false;
  ZSmartPtr<ZRunLoop> m_runLoop;
  ZSmartPtr<MRunLoopSource> m_readSource;
  ZSmartPtr<ZSSLHandshakeCompletion> m_completion;
};
