#pragma once
// The cloud connector: asks the cloud service for a rendezvous with the
// request "clientconnect" through the shared cloud account session, then
// runs the cloud link on a thread of its own ("Hyper") until it delivers
// the streams or fails. One recursive mutex guards the members and the
// firing of both event lists.

#include <cstdint>
#include <mutex>

#include "app/connection/CYConnectorGS.h"
#include "app/connection/CYGSConnection.h"
#include "app/connection/CYHyperConnection.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZThread.h"

class CYConnectorGSImpl final : public CYConnectorGS {
 public:
  static constexpr char kClassName[] = "CYConnectorGSImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorGSImpl, CYConnectorGS>(this, name); }

  // The request's name and the body's fixed values.
  static constexpr char kRequestName[] = "clientconnect";
  static constexpr char kCryptMethod[] = "aes128_cbc";
  static constexpr char kTransport[] = "hyper";
  static constexpr char kThreadName[] = "Hyper";

  CYConnectorGSImpl() = default;

  void start(ZString* machineUID, ZString* connectToken, bool allowDirect, bool allowUDP) override;
  void removeAllListeners() override;
  // Ends the request or the link; the thread "Hyper" has ended when it
  // returns. Once; fires no event.
  void stop() override;
  ZSmartPtr<CYHyperConnection> hyperConnection() override;

 private:
  using Lock = std::unique_lock<ZMutexInline>;

  ~CYConnectorGSImpl() override;

  // The account session and its requests belong to the main thread; the
  // session thread that starts or stops this connector hands them over.
  void onMainThread(void (CYConnectorGSImpl::*call)());
  void sendClientConnect();
  void onClientConnectReply(CYGSMessage* request, ZDictionary* reply);
  void onClientConnectFailed(CYGSMessage* request, int32_t result);
  void runHyperThread();
  void onLinkConnected(CYHyperConnection* link, ZInputStream* input, ZOutputStream* output);
  void onLinkFailed(CYHyperConnection* link, int32_t result);
  // Stops the run loop, cancels and joins the thread with the mutex released
  // meanwhile, so that a handler on that thread can finish.
  void stopHyperThread(Lock& lock);
  void dropRequest();
  void dropRequestLocked();

  ZMutexInline m_mutex;
  ZSmartPtr<ZRunLoop> m_runLoop;
  ZSmartPtr<ZString> m_machineUID;
  ZSmartPtr<ZString> m_connectToken;
  bool m_allowDirect = true;
  bool m_allowUDP = false;
  ZSmartPtr<CYGSConnection> m_cloudSession;
  ZSmartPtr<CYHyperConnection> m_link;
  // The thread "Hyper" has closed m_link.
  bool m_linkClosed = false;
  ZSmartPtr<CYGSMessage> m_request;
  bool m_stopped = false;
  ZSmartPtr<ZThread> m_thread;
  ZSmartPtr<ZInputStream> m_inputStream;
  ZSmartPtr<ZOutputStream> m_outputStream;
  ZSmartPtr<CYHyperSettings> m_settings;
};
