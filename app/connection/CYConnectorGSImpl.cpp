#include "app/connection/CYConnectorGSImpl.h"

#include "app/connection/CYLoopThread.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZProxySettings.h"

namespace {

ZClassRegistration<CYConnectorGSImpl> s_registration(CYConnectorGS::kClassName, 1);

// The request's codes that the user sees under the cloud connector's own.
constexpr int32_t kRequestServerUnreachable = -1500;
constexpr int32_t kRequestAgentOutdated = -10007;

int32_t mappedRequestFailure(int32_t result) {
  switch (result) {
    case kRequestServerUnreachable: return CYConnectorGS::kResultServerUnreachable;
    case kRequestAgentOutdated: return CYConnectorGS::kResultAgentOutdated;
    default: return result;
  }
}

}  // namespace

// A request's listeners hold this connector, so none is left by now: there
// is nothing to hand to the main thread.
CYConnectorGSImpl::~CYConnectorGSImpl() {
  Lock lock(m_mutex);
  m_stopped = true;
  dropRequest();
  stopHyperThread(lock);
}

void CYConnectorGSImpl::start(ZString* machineUID, ZString* connectToken, bool allowDirect, bool allowUDP) {
  Lock lock(m_mutex);
  if (m_stopped) return;
  m_machineUID = machineUID ? ZSmartPtr<ZString>(machineUID->stringByTrimmingWhitespace()) : zString("");
  m_connectToken.reset(connectToken);
  m_allowDirect = allowDirect;
  m_allowUDP = allowUDP;
  onMainThread(&CYConnectorGSImpl::sendClientConnect);
}

void CYConnectorGSImpl::onMainThread(void (CYConnectorGSImpl::*call)()) {
  if (ZThread::isMainThread()) {
    (this->*call)();
    return;
  }
  ZRunLoop::perform(ZSelectorMethod<void()>::create(this, call).get(), ZRunLoop::mainLoop());
}

void CYConnectorGSImpl::sendClientConnect() {
  Lock lock(m_mutex);
  // A stop may have come between the hand-over and now.
  if (m_stopped) return;
  if (!m_cloudSession) m_cloudSession = CYGSConnection::create();
  if (!m_cloudSession) {
    // Without an account session there is nobody to ask.
    zLog(kClassName, this, 1, "no cloud account session");
    linkFailed().fire(this, kZResultFail);
    return;
  }
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  body->setObjectForKey(m_machineUID.get(), zString("machineuid").get());
  body->setObjectForKey(zString(kCryptMethod).get(), zString("crypt").get());
  // A blank token is no token: the service would refuse it anyway.
  if (m_connectToken && m_connectToken->length() > 0)
    body->setObjectForKey(m_connectToken.get(), zString("token").get());
  body->setObjectForKey(
      ZDictionary::createWithObjectForKey(zString(kTransport).get(), zString("transport").get()).get(),
      zString("info").get());
  dropRequest();
  m_request = m_cloudSession->createMessage(zString(kRequestName).get(), body.get(), 0);
  if (!m_request) {
    linkFailed().fire(this, kZResultFail);
    return;
  }
  m_request->replied().addMethod(this, &CYConnectorGSImpl::onClientConnectReply);
  m_request->failed().addMethod(this, &CYConnectorGSImpl::onClientConnectFailed);
  m_request->send();
}

void CYConnectorGSImpl::onClientConnectReply(CYGSMessage* request, ZDictionary* reply) {
  Lock lock(m_mutex);
  // A reply that crossed a stop, or belongs to a request replaced since,
  // must not start a link.
  if (m_stopped || request != m_request.get()) return;
  const ZSmartPtr<ZArray> tunnels = reply ? reply->objectForKeyAs<ZArray>(zString("tunnels").get()) : nullptr;
  const ZSmartPtr<ZString> token = reply ? reply->objectForKeyAs<ZString>(zString("token").get()) : nullptr;
  const ZSmartPtr<ZString> crypt = reply ? reply->objectForKeyAs<ZString>(zString("crypt").get()) : nullptr;
  const ZSmartPtr<ZData> cryptKey = reply ? reply->objectForKeyAs<ZData>(zString("cryptkey").get()) : nullptr;
  if (!tunnels || !token) {
    zLog(kClassName, this, 1, "clientconnect reply without tunnels or token");
    linkFailed().fire(this, kResultNoTunnels);
    return;
  }
  m_settings.reset(new CYHyperSettings(m_allowDirect, m_allowUDP, true, true,
                                       ZClassFactory::shared()->createInstanceOf<ZProxySettings>().get(), crypt.get(),
                                       cryptKey.get()));
  if (m_link || m_thread) {
    // The thread closes the link it runs; one it never started is closed
    // here.
    stopHyperThread(lock);
    if (m_link && !m_linkClosed) m_link->close();
    m_link.reset();
    if (m_stopped) return;
  }
  m_link = CYHyperConnection::create(token.get(), tunnels.get(), m_cloudSession->sessionID().get(),
                                     m_cloudSession->machineUID().get(), m_machineUID.get(), m_settings.get(),
                                     cryptKey.get());
  m_linkClosed = false;
  if (!m_link) {
    zLog(kClassName, this, 1, "no cloud link implementation");
    linkFailed().fire(this, kZResultFail);
    return;
  }
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &CYConnectorGSImpl::runHyperThread).get(),
                             kThreadName, true);
  m_thread->start();
}

void CYConnectorGSImpl::onClientConnectFailed(CYGSMessage* request, int32_t result) {
  Lock lock(m_mutex);
  if (m_stopped || request != m_request.get()) return;
  zLog(kClassName, this, 1, "clientconnect failed: %d", result);
  linkFailed().fire(this, mappedRequestFailure(result));
}

void CYConnectorGSImpl::runHyperThread() {
  Lock lock(m_mutex);
  const ZSmartPtr<ZThread> thread = ZThread::current();
  if (!thread || thread->isCancelled() || thread != m_thread || !m_link) return;
  const ZSmartPtr<CYHyperConnection> link = m_link;
  const ZSmartPtr<ZRunLoop> runLoop = ZRunLoop::create();
  if (!runLoop) {
    linkFailed().fire(this, kZResultFail);
    return;
  }
  m_runLoop = runLoop;
  link->connected().addMethod(this, &CYConnectorGSImpl::onLinkConnected);
  link->failed().addMethod(this, &CYConnectorGSImpl::onLinkFailed);
  link->start(runLoop.get());
  lock.unlock();
  runLoop->runUntilStopped();
  lock.lock();
  link->close();
  if (m_link == link) m_linkClosed = true;
  // The link's listeners hold this connector; they go with the link's run.
  link->connected().removeTarget(this);
  link->failed().removeTarget(this);
  if (m_runLoop == runLoop) m_runLoop.reset();
}

void CYConnectorGSImpl::onLinkConnected(CYHyperConnection* link, ZInputStream* input, ZOutputStream* output) {
  Lock lock(m_mutex);
  if (m_stopped || link != m_link.get()) return;
  m_inputStream.reset(input);
  m_outputStream.reset(output);
  linkReady().fire(this, input, output);
}

void CYConnectorGSImpl::onLinkFailed(CYHyperConnection* link, int32_t result) {
  Lock lock(m_mutex);
  if (m_stopped || link != m_link.get()) return;
  zLog(kClassName, this, 1, "cloud link failed: %d", result);
  linkFailed().fire(this, result);
}

void CYConnectorGSImpl::stop() {
  Lock lock(m_mutex);
  if (m_stopped) return;
  m_stopped = true;
  if (m_request) onMainThread(&CYConnectorGSImpl::dropRequestLocked);
  stopHyperThread(lock);
}

void CYConnectorGSImpl::dropRequestLocked() {
  Lock lock(m_mutex);
  dropRequest();
}

void CYConnectorGSImpl::stopHyperThread(Lock& lock) { cyStopLoopThread(lock, m_runLoop, &m_thread); }

void CYConnectorGSImpl::dropRequest() {
  if (!m_request) return;
  m_request->cancel();
  // Its listeners hold this connector.
  m_request->replied().removeTarget(this);
  m_request->failed().removeTarget(this);
  m_request.reset();
}

void CYConnectorGSImpl::removeAllListeners() {
  Lock lock(m_mutex);
  CYConnectorGS::removeAllListeners();
}

ZSmartPtr<CYHyperConnection> CYConnectorGSImpl::hyperConnection() {
  Lock lock(m_mutex);
  return m_link;
}
