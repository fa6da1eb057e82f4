#include "app/serverlist/CYGSConnectivityCheck.h"

#include "http/ZHTTPCookieManager.h"

CYGSConnectivityCheck::~CYGSConnectivityCheck() {
  dropSession();
  m_onResult.removeAllListeners();
}

int32_t CYGSConnectivityCheck::setup(const ZURL* url, const ZString* clientID, const ZString* productName,
                                     const ZString* productVersion, int32_t mode, const ZDictionary* registerExtra) {
  dropSession();
  m_session = CYGSConnectionImpl::createPrivate();
  m_session->setCookieJar(ZHTTPCookieManager::create().get());
  m_session->setConnectsWhenReachable(false);
  m_session->m_stateChangedListeners.addSelector(this, [this](MCYGSSession*) { sessionStateChanged(); });
  const int32_t result = m_session->setServer(url, clientID, productName, productVersion, mode, registerExtra);
  m_configured = result == 0;
  return result;
}

int32_t CYGSConnectivityCheck::start() {
  if (!m_session || !m_configured) return -1;
  if (m_running) return 0;
  m_running = true;
  m_session->start();
  return 0;
}

void CYGSConnectivityCheck::sessionStateChanged() {
  const int32_t state = m_session->state();
  if (state == MCYGSSession::kStateConnecting) return;
  // The listener may release the check, and the stop must come before the
  // session's own failure handling goes on to schedule a retry.
  ZSmartPtr<CYGSConnectivityCheck> hold(this);
  m_session->stop();
  if (!m_running) return;
  m_running = false;
  m_onResult.fire(state);
}

void CYGSConnectivityCheck::dropSession() {
  if (!m_session) return;
  m_session->m_stateChangedListeners.removeTarget(this);
  m_session->stop();
  m_session.reset();
  m_configured = false;
  m_running = false;
}
