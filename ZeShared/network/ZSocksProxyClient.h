#pragma once
// The proxy client for SOCKS proxies: kinds "socks" and "socks5" speak
// version 5 with username/password authentication, "socks4" speaks version 4
// with the target resolved here (IPv4 only). The steps of the conversation
// are ZSocksHandshake's; this class moves them over the streams, blocking on
// the caller's thread or asynchronously on a run loop. Either way every reply
// is read to its exact length, so replies may arrive in pieces and whatever
// the target sends first stays in the input stream.
//
// Results besides the handshake's (ZSocksHandshake.h): the streams' failures;
// -3 when cancelled; -2 when the blocking handshake outlasts the time-out. Version 4 when no IPv4 address is granted,
// or the host has none: -1 from connect, -700 from connectAsync.
//
// Credentials go only to the proxy; nothing here logs or describes them.

#include <cstdint>
#include <mutex>

#include "foundation/ZInputStreamAsyncReader.h"
#include "network/ZProxyClient.h"
#include "network/ZSocketAddressResolver.h"
#include "network/ZSocksHandshake.h"

template <class T>
class ZClassRegistration;

class ZSocksProxyClient final : public ZProxyClient {
 public:
  static constexpr char kClassName[] = "ZSocksProxyClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocksProxyClient, ZProxyClient>(this, name); }

  // "socks", "socks4" and "socks5".
  bool accepts(const ZProxyInfo* proxy) override;
  int32_t connect(const ZString* type, ZInputStream* input, ZOutputStream* output, const ZHostEndpoint* target,
                  const ZString* user, const ZString* password) override;
  // -1 at once for names too long to send or an output stream that cannot
  // write asynchronously. The completion runs on the loop's thread, without
  // the client's mutex.
  int32_t connectAsync(ZIOLoop* runLoop, const ZString* type, ZInputStream* input, ZOutputStream* output,
                       const ZHostEndpoint* target, const ZString* user, const ZString* password,
                       ZProxyClientCompletion* completion) override;
  // Final, like cancel: a later handshake ends with -3.
  void stopConnect() override;
  ZSmartPtr<ZInputStream> inputStream() override;
  ZSmartPtr<ZOutputStream> outputStream() override;
  // Cancels the streams and a version 4 lookup; an asynchronous handshake in
  // progress reports -3.
  void cancel() override;

 private:
  friend class ZClassRegistration<ZSocksProxyClient>;
  ZSocksProxyClient();
  ~ZSocksProxyClient() override;

  using Lock = std::unique_lock<ZMutexInline>;

  // Blocking: sends and reads until the handshake ends, or -2 at the
  // deadline.
  int32_t runBlocking(Lock& lock, double deadline);

  // The run-loop steps, on the loop's thread.
  void resolved(int32_t identifier, ZString* host, ZArray* addresses);
  void writeDone(ZOutputStream* stream, int32_t result);
  void readDone(int32_t result);
  void cancelledOnLoop();
  // Under the mutex: starts sending the handshake's output, or reading its
  // next reply (the rest of it when part is in); 0 or the failure to start.
  int32_t sendStep();
  int32_t readStep();
  // Ends the asynchronous form and calls its completion outside the mutex.
  void finish(Lock& lock, int32_t result);
  // Under the mutex: withdraws the read, write and lookup in progress.
  void abandonAsyncLocked();

  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
  bool m_cancelled = false;
  ZSmartPtr<ZSocketAddressResolver> m_resolver;
  ZSocksHandshake m_handshake;

  // The asynchronous form.
  ZSmartPtr<ZIOLoop> m_runLoop;
  ZSmartPtr<ZProxyClientCompletion> m_completion;
  // The client itself while a handshake is under way: the loop's calls do not
  // hold their target.
  ZSmartPtr<ZSocksProxyClient> m_selfWhileAsync;
  const ZSmartPtr<ZInputStreamAsyncReader> m_reader;
  const ZSmartPtr<ZInputStreamReadCompletion> m_readCompletion;
  const ZSmartPtr<ZOutputStreamAsyncCompletion> m_writeCompletion;
  // Version 4: the lookup of the target on the loop, and the port asked for.
  int64_t m_resolution = -1;
  int64_t m_targetPort = 0;
  // The reply being gathered: m_replyCount of the handshake's bytesWanted.
  uint8_t m_reply[255 + 2];
  uint64_t m_replyCount = 0;
  uint64_t m_readCount = 0;
};
