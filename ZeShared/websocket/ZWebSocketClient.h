#pragma once
// A WebSocket client (RFC 6455) that gives its caller an ordinary input and
// output stream pair carrying binary messages (see ZWebSocketStream.h).
//
// connect opens a TCP connection through the socket connector (directly or
// through the proxy set), adds TLS for "wss" URLs, sends the upgrade request,
// checks the 101 answer and its accept key, and wraps the connection's
// streams. It blocks (run it on a worker thread); connectAsync does the same
// on an I/O loop and reports to its completion on the loop's thread.
//
// Results: 0 when the streams are ready; -1 for a URL without a port, no TLS
// implementation, an output that cannot write asynchronously, or an answer
// that is not a valid upgrade; -3 cancelled; otherwise the connector's, the
// TLS stream's or the HTTP reader's own code. The TLS options are the TLS
// stream's option word; by default TLS 1.0 and 1.1 and servers without secure
// renegotiation are refused, and the certificate is always checked against
// the URL's host.
//
// The class registry creates the implementation registered under
// "ZWebSocketClient".

#include <cstdint>

#include "foundation/MCancellable.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"
#include "foundation/ZURL.h"
#include "network/ZIOLoop.h"
#include "network/ZProxyInfo.h"
#include "websocket/ZWebSocketStream.h"

class ZWebSocketClient;

// Called once on the loop's thread with (client, result).
using ZWebSocketClientCompletion = ZSelectorMethod<void(ZWebSocketClient*, int32_t)>;

inline constexpr uint32_t kZWebSocketDefaultTLSOptions = 3584;

class ZWebSocketClient : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZWebSocketClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWebSocketClient, ZObject, MCancellable>(this, name); }

  // The first registered implementation, or null.
  static ZSmartPtr<ZWebSocketClient> create();

  // Blocking; the time-out applies to each address the connector tries.
  virtual int32_t connect(const ZURL* url, double seconds) = 0;
  // Stops a blocking connect in progress (-3); final.
  void cancel() override = 0;
  // Returns the start's result at once: 0, and the completion later reports
  // the outcome; or a failure and the completion is never called.
  virtual int32_t connectAsync(ZIOLoop* runLoop, const ZURL* url, ZWebSocketClientCompletion* completion) = 0;
  // Withdraws an asynchronous connect and asynchronous writes; their
  // completions are not called.
  virtual void close() = 0;
  virtual void setProxy(ZProxyInfo* proxy) = 0;
  // Further header fields of the upgrade request (ZString names to ZString
  // values).
  virtual void setHeaders(ZDictionary* headers) = 0;
  virtual void setTLSOptions(uint32_t options) = 0;
  virtual ZSmartPtr<ZURL> url() = 0;
  // Null before a successful connect.
  virtual ZSmartPtr<ZWebSocketInputStream> inputStream() = 0;
  virtual ZSmartPtr<ZWebSocketOutputStream> outputStream() = 0;

 protected:
  ZWebSocketClient() = default;
};
