#pragma once
// The proxy client for HTTP proxies. Kind "https" opens a tunnel with an
// HTTP/1.1 CONNECT request for the target's host and port (an IPv6 literal in
// brackets) and takes it as open when the proxy answers 200; every other
// status, 407 included, is -700. Kind "http" sends nothing and succeeds at
// once: the caller then speaks HTTP to the proxy itself.
//
// With a user name the request carries Basic proxy credentials; they go only
// to the proxy and are never logged or described.
//
// The reply head is read without taking a byte past it, so whatever the
// target sends first stays for the caller: in the blocking form in the input
// stream given, in the asynchronous form in the stream inputStream() returns
// after success, which serves the bytes that arrived with the head first.
//
// Results: 0 or more, the tunnel is open; -700 a status other than 200; -1 a
// target host that cannot stand in a request (empty, blanks or control
// characters), or, from connectAsync, a kind it does not speak; the parser's
// failures (-1, -602, -603); the streams' (-2, -3, -103, socket codes); -2
// also when the blocking handshake outlasts the time-out.

#include <cstdint>
#include <mutex>

#include "http/ZHTTPMessageInputStream.h"
#include "network/ZProxyClient.h"

template <class T>
class ZClassRegistration;

class ZHTTPProxyClient final : public ZProxyClient {
 public:
  static constexpr char kClassName[] = "ZHTTPProxyClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPProxyClient, ZProxyClient>(this, name); }

  // "http" and "https".
  bool accepts(const ZProxyInfo* proxy) override;
  int32_t connect(const ZString* type, ZInputStream* input, ZOutputStream* output, const ZHostEndpoint* target,
                  const ZString* user, const ZString* password) override;
  // Kind "http" calls the completion with 0 before it returns. The completion
  // runs without the client's mutex.
  int32_t connectAsync(ZIOLoop* runLoop, const ZString* type, ZInputStream* input, ZOutputStream* output,
                       const ZHostEndpoint* target, const ZString* user, const ZString* password,
                       ZProxyClientCompletion* completion) override;
  void stopConnect() override;
  ZSmartPtr<ZInputStream> inputStream() override;
  ZSmartPtr<ZOutputStream> outputStream() override;
  // An asynchronous handshake in progress reports -3.
  void cancel() override;

 private:
  friend class ZClassRegistration<ZHTTPProxyClient>;
  ZHTTPProxyClient() = default;
  ~ZHTTPProxyClient() override = default;

  using Lock = std::unique_lock<ZMutexInline>;

  // The CONNECT request for the target, with Basic proxy credentials when a
  // user is given (a null password counts as empty); null for a host that
  // cannot stand in a request.
  static ZSmartPtr<ZData> connectRequest(const ZHostEndpoint* target, const ZString* user, const ZString* password);

  // The run-loop steps, on the loop's thread.
  void writeDone(ZOutputStream* stream, int32_t result);
  void headReceived(ZHTTPMessageInputStream* reader, int32_t result);
  void cancelledOnLoop();
  // Ends the asynchronous form and calls its completion outside the mutex.
  void finish(Lock& lock, int32_t result);
  // Under the mutex: withdraws the write and the reply read in progress.
  void abandonAsyncLocked();

  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
  bool m_cancelled = false;
  ZSmartPtr<ZIOLoop> m_runLoop;
  ZSmartPtr<ZHTTPMessageInputStream> m_reader;
  ZSmartPtr<ZProxyClientCompletion> m_completion;
  // The client itself while a handshake is under way: the loop's calls do not
  // hold their target.
  ZSmartPtr<ZHTTPProxyClient> m_selfWhileAsync;
};
