#pragma once
// The bridge by which OpenSSL reaches the network: an OpenSSL BIO whose reads
// and writes go to a foundation input and output stream. OpenSSL never
// touches a socket itself.
//
// The TLS session sets the modes before each OpenSSL call:
//   reads: blocking (wait for at least one byte) or non-blocking (what is
//     there; OpenSSL is told to retry when nothing is). Blocking reads serve
//     the blocking handshake alone: the first switch to them fixes its
//     deadline, the input stream's time-out from then, and each of them
//     waits only for what is left of it, so a peer that answers a byte at a
//     time cannot hold the handshake open. A thread may bound its own
//     blocking reads further (WaitBound); when that bound runs out first,
//     OpenSSL is told to retry, and the handshake goes on at its next call;
//   writes: synchronous (the stream's blocking write), collected (kept here
//     until the session sends them, outside its lock, with takeCollected) or
//     asynchronous (the stream's MOutputStreamAsyncWrite on a run loop, the
//     completion reporting the outcome; synchronous where the stream has no
//     such interface).
// Stream failures never reach OpenSSL as result codes: every failure is -1,
// the end of the stream 0 in non-blocking mode.
//
// The BIO made by createBIO keeps a plain pointer to this object, which must
// outlive it: the session frees its SSL (and with it the BIO) first. There is
// no lock here: OpenSSL calls the BIO only from calls the session makes under
// its own lock, and the asynchronous completion runs on the run loop's thread.

#include <openssl/bio.h>

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"

class ZRunLoop;

class ZOpenSSLBIO : public ZObject {
 public:
  static constexpr char kClassName[] = "ZOpenSSLBIO";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZOpenSSLBIO, ZObject>(this, name); }

  enum class WriteMode { synchronous, collected, asynchronous };

  // Over the two streams (retained); both modes start non-blocking and
  // asynchronous.
  static ZSmartPtr<ZOpenSSLBIO> create(ZInputStream* input, ZOutputStream* output);

  // A new OpenSSL BIO over this object, for OpenSSL to own; null when
  // OpenSSL could not make one.
  BIO* createBIO();

  void setReadMode(bool blocking);

  // While it lives, the blocking reads of the constructing thread end by the
  // deadline too (a reading of ZClock::monotonic; negative for none).
  class WaitBound {
   public:
    explicit WaitBound(double deadline);
    ~WaitBound();
    WaitBound(const WaitBound&) = delete;
    WaitBound& operator=(const WaitBound&) = delete;

   private:
    const double m_previous;
  };
  void setWriteMode(WriteMode mode) { m_writeMode = mode; }
  void setAsyncWriteRunLoop(ZRunLoop* runLoop);
  void setAsyncWriteCompletion(ZOutputStreamAsyncCompletion* completion);
  // Stops the output stream's asynchronous write; its completion is dropped.
  void cancelAsyncWrites();
  // Whether an asynchronous write was started and the session has not yet
  // heard of its end (asyncWriteFinished).
  bool asyncWriteInFlight() const { return m_asyncInFlight; }
  void asyncWriteFinished() { m_asyncInFlight = false; }

  // The bytes collected since the last call, or null when there are none.
  ZSmartPtr<ZMutableData> takeCollected();
  bool hasCollected() const { return collectedLength() > 0; }
  uint64_t collectedLength() const { return m_collected ? m_collected->length() : 0; }

  ZInputStream* inputStream() const { return m_input.get(); }
  ZOutputStream* outputStream() const { return m_output.get(); }

 private:
  ZOpenSSLBIO(ZInputStream* input, ZOutputStream* output);
  ~ZOpenSSLBIO() override;

  static int bioWrite(BIO* bio, const char* bytes, int length);
  static int bioRead(BIO* bio, char* buffer, int length);
  static int bioPuts(BIO* bio, const char* text);
  static int bioGets(BIO* bio, char* buffer, int size);
  static long bioControl(BIO* bio, int command, long number, void* pointer);
  static int bioCreate(BIO* bio);
  static int bioDestroy(BIO* bio);

  int read(char* buffer, int length, BIO* bio);
  int readBlocking(char* buffer, uint64_t size, BIO* bio);
  int write(const char* bytes, int length, BIO* bio);

  ZSmartPtr<ZRunLoop> m_runLoop;
  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
  MOutputStreamAsyncWrite* m_asyncWrite = nullptr;  // borrowed from m_output
  BIO_METHOD* m_method = nullptr;
  bool m_blockingReads = false;
  // The blocking handshake's deadline once it has begun; negative before, and
  // for an input stream that waits without limit.
  double m_handshakeDeadline = -1;
  bool m_handshakeBegun = false;
  WriteMode m_writeMode = WriteMode::asynchronous;
  ZSmartPtr<ZOutputStreamAsyncCompletion> m_completion;
  ZSmartPtr<ZMutableData> m_collected;
  bool m_asyncInFlight = false;
};
