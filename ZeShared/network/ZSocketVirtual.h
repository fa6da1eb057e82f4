#pragma once
// A socket on one channel of a ZSocketDispatcherVirtual: it connects, binds,
// listens, accepts, sends and receives like any other socket, so socket
// streams and the connector run over it unchanged. It has no descriptor: a run
// loop asks it for its ready events.
//
// Ports are the dispatcher's own 16-bit numbers; a socket that has none (port 0)
// shares it with every other such socket, so binding to 0 gives -100. Sending
// on a socket that is not connected gives -108 (-103 once closed, the failure
// once failed). Dropping a connected socket sends a close; dropping a
// listening one refuses the connections still waiting.

#include <cstdint>

#include "foundation/MRunLoopSource.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"
#include "network/ZSocketDispatcherVirtual.h"
#include "network/ZSocketHandleVirtual.h"

class ZSocketVirtual final : public ZServerSocket, public MRunLoopSourcePoll {
 public:
  static constexpr char kClassName[] = "ZSocketVirtual";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZSocketVirtual, ZServerSocket, MRunLoopSourcePoll>(this, name);
  }

  // For the dispatcher: a socket on the handle (both retained).
  static ZSmartPtr<ZSocketVirtual> create(ZSocketDispatcherVirtual* dispatcher, ZSocketHandleVirtual* handle);

  int32_t bind(const ZSocketEndpoint* endpoint) override;
  // -101 once the open is on its way, -1 unless the socket is new.
  int32_t connect(const ZSocketEndpoint* endpoint) override;
  int32_t receive(void* buffer, uint64_t capacity, uint64_t* length, ZSmartPtr<ZSocketEndpoint>* endpoint) override;
  int32_t send(const void* bytes, uint64_t length, uint64_t* sent, const ZSocketEndpoint* endpoint) override;
  int32_t waitForConnect(double seconds) override;
  int32_t waitReadable(double seconds) override;
  // Waits for room in the dispatcher's output: 0, -101 not in time, -3
  // cancelled, or the output's failure.
  int32_t waitWritable(double seconds) override;
  int32_t waitReady(double seconds, bool* readable, bool* writable) override { return kZResultNotImplemented; }
  // 0.0.0.0 with the channel or port as port; null while it is 0.
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override;
  ZSmartPtr<ZSocketEndpoint> remoteEndpoint() override;
  // Ends waits with -3; nothing is sent.
  void cancel() override;
  int32_t nativeDescriptor() override { return 0; }

  int32_t listen(int32_t backlog) override;
  int32_t accept(ZSmartPtr<ZSocket>* socket) override;

  // Readiness without waiting: 1 readable, 2 writable, 8 end, 4 failure.
  int32_t pollEvents(int32_t mode) override;
  ZSocketHandleVirtual* channelHandle() const { return m_handle.get(); }
  // Whether a send could go out now.
  bool canWriteNow();

  // "<ZSocketVirtual>".
  ZSmartPtr<ZString> description() const override;

 private:
  ZSocketVirtual(ZSocketDispatcherVirtual* dispatcher, ZSocketHandleVirtual* handle)
      : m_dispatcher(dispatcher), m_handle(handle) {}
  ~ZSocketVirtual() override;

  bool isCancelled() const;
  // The event bits for a wait's answer: `ready` for 0, none for `notYet`, end
  // of stream for -103, error for anything else.
  static int32_t eventFor(int32_t result, int32_t notYet, int32_t ready);
  static ZSmartPtr<ZSocketEndpoint> endpointFor(uint16_t number);

  ZSmartPtr<ZSocketDispatcherVirtual> m_dispatcher;
  ZSmartPtr<ZSocketHandleVirtual> m_handle;
  bool m_cancelled = false;
};
