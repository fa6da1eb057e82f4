#pragma once
// The one way an outgoing TCP connection is opened: resolve the host, try its
// addresses, optionally tunnel through a proxy, and hand over the connected
// socket with an input and an output stream over it (the proxy client's
// streams when a proxy is in use).
//
// The blocking connect tries the addresses strictly in the resolver's order,
// each with the full time-out, and runs on a worker thread; a cancel from any
// thread ends whichever step is running with -3, and every later connect on
// the same connector gives -3 too. The asynchronous connect resolves on an
// I/O loop and starts a connect to every address at once; the first to answer
// wins and the others are abandoned. A connector serves one asynchronous
// connect in its life.
//
// With a proxy set, the proxy is where the connection goes: when no proxy
// client accepts the proxy's kind, its name has no address or no attempt to
// reach it succeeds, the result is -700, never a direct connection.
//
// Results: 0 or more connected (with a proxy, the handshake's own result);
// -3 cancelled; -1500 the name has no address; -700 the proxy could not be
// used; a direct connection that failed on every address gives the last
// attempt's code (-104 refused, -2 no answer in time, -105, -112, ...); a
// failed tunnel gives the proxy client's code. Nothing is logged.

#include <cstdint>
#include <mutex>

#include "foundation/MCancellable.h"
#include "foundation/ZArray.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "network/ZIOLoop.h"
#include "network/ZProxyClient.h"
#include "network/ZProxyInfo.h"
#include "network/ZSocket.h"
#include "network/ZSocketAddressResolver.h"
#include "network/ZSocketEndpoint.h"

class ZSocketConnector;

// Called once on the loop's thread with (connector, result).
using ZSocketConnectorCompletion = ZSelectorMethod<void(ZSocketConnector*, int32_t)>;

class ZSocketConnector : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZSocketConnector";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSocketConnector, ZObject, MCancellable>(this, name); }

  static ZSmartPtr<ZSocketConnector> create();

  // The proxy of the following connects; null for a direct connection.
  void setProxy(ZProxyInfo* proxy);

  // Blocks until connected or failed. Without a factory the sockets are the
  // system's TCP sockets. The time-out applies to each address, and to the
  // whole proxy handshake after that.
  int32_t connect(const ZHostEndpoint* target, ZSocketFactory* factory, double seconds);
  // Starts and returns at once: 0, and the completion later reports the
  // outcome; or a failure and the completion is never called (-1 a second
  // call or no loop, -3 cancelled, -700 no client for the proxy). There is no
  // time-out: a caller that needs one calls cancelConnectAsync from a timer.
  int32_t connectAsync(ZIOLoop* runLoop, const ZString* host, int64_t port, ZSocketConnectorCompletion* completion,
                       ZSocketFactory* factory);
  // Withdraws the asynchronous work still pending; the completion is not
  // called.
  void cancelConnectAsync();

  // The blocking form's socket of the attempt in progress or of the last one;
  // the asynchronous form sets it on a direct success only.
  ZSmartPtr<ZSocket> socket();
  // Null until the first success.
  ZSmartPtr<ZInputStream> inputStream();
  ZSmartPtr<ZOutputStream> outputStream();

  // Final: stops the resolution, the connect attempt or the handshake in
  // progress.
  void cancel() override;

 private:
  ZSocketConnector() : m_pending(ZMutableArray::create()) {}
  ~ZSocketConnector() override = default;

  // A socket for the address's family; null when the factory gave none.
  ZSmartPtr<ZSocket> makeSocket(ZSocketFactory* factory, const ZSocketAddress* address) const;
  void resolutionDone(int32_t identifier, ZString* host, ZArray* addresses);
  void attemptDone(ZSocket* socket, int32_t result);
  void handshakeDone(ZProxyClient* client, int32_t result);
  // Takes the completion and reports the result to it, outside the mutex.
  void finish(std::unique_lock<ZMutexInline>& lock, int32_t result);
  void abandonPendingLocked();

  ZMutexInline m_mutex;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZSocketConnectorCompletion> m_completion;
  ZSmartPtr<ZIOLoop> m_runLoop;
  ZSmartPtr<ZSocketAddressResolver> m_resolver;
  int64_t m_resolution = -1;
  ZSmartPtr<ZString> m_host;
  int64_t m_port = 0;
  const ZSmartPtr<ZMutableArray> m_pending;
  ZSmartPtr<ZSocketFactory> m_socketFactory;
  ZSmartPtr<ZProxyInfo> m_proxy;
  ZSmartPtr<ZProxyClient> m_proxyClient;
  ZSmartPtr<ZInputStream> m_inputStream;
  ZSmartPtr<ZOutputStream> m_outputStream;
  bool m_cancelled = false;
  // Holds the connector while asynchronous attempts or a handshake may still
  // call back into it, so an owner letting go early cannot leave them a dead
  // target; cleared when the outcome is reported or the work withdrawn.
  ZSmartPtr<ZSocketConnector> m_selfWhileAsync;
};
