#pragma once
// A tunnel through a proxy: over streams already connected to the proxy, the
// client asks it to relay to the target, and from then on its streams carry
// the target's bytes. Each implementation handles some kinds of ZProxyInfo
// and registers with the class registry as an implementation of
// "ZProxyClient"; createForProxy picks the first one, in the registry's order,
// that accepts the proxy.
//
// A client serves one connection attempt. The handshake results are 0 or more
// for an open tunnel, else a result code: -700 the proxy refused or answered
// nonsense, -701 its authentication failed, -702 no authentication method
// both sides accept, or the streams' own failures (-2, -3, -103, ...).

#include <cstdint>

#include "foundation/MCancellable.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "network/ZIOLoop.h"
#include "network/ZProxyInfo.h"
#include "network/ZSocketEndpoint.h"

class ZProxyClient;

// Called once on the loop's thread with (client, handshake result).
using ZProxyClientCompletion = ZSelectorMethod<void(ZProxyClient*, int32_t)>;

class ZProxyClient : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZProxyClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZProxyClient, ZObject, MCancellable>(this, name); }

  // A new client of the first registered implementation that accepts the
  // proxy, or null when none does (or the proxy is null).
  static ZSmartPtr<ZProxyClient> createForProxy(const ZProxyInfo* proxy);

  // Whether this client speaks the proxy's kind.
  virtual bool accepts(const ZProxyInfo* proxy) = 0;
  // The blocking handshake on the caller's thread; user and password may be
  // null. It is part of connecting, so it ends by the time-out (-2) however
  // the proxy paces its answers.
  virtual int32_t connect(const ZString* type, ZInputStream* input, ZOutputStream* output, const ZHostEndpoint* target,
                          const ZString* user, const ZString* password) = 0;
  // Starts the handshake on the loop and returns at once: 0 when it started
  // (the completion then reports the outcome), else the failure, and the
  // completion is not called.
  virtual int32_t connectAsync(ZIOLoop* runLoop, const ZString* type, ZInputStream* input, ZOutputStream* output,
                               const ZHostEndpoint* target, const ZString* user, const ZString* password,
                               ZProxyClientCompletion* completion) = 0;
  // Abandons the asynchronous handshake; its completion is not called.
  virtual void stopConnect() = 0;
  // The streams to use once the tunnel is open.
  virtual ZSmartPtr<ZInputStream> inputStream() = 0;
  virtual ZSmartPtr<ZOutputStream> outputStream() = 0;
  // Cancels both streams: a handshake in progress ends with their failure.
  void cancel() override = 0;
  // The whole blocking handshake's time, from its start; 60 s until set.
  // Zero or less leaves it unchanged.
  void setTimeout(double seconds);

 protected:
  ZProxyClient() = default;
  ~ZProxyClient() override = default;

  // When a blocking handshake starting now must have ended.
  double handshakeDeadline() const;

  // Guards the implementation's fields.
  mutable ZMutexInline m_mutex;

 private:
  double m_timeout = kZStreamDefaultTimeout;
};
