#include "app/serverlist/CYGSAccountSessionBridge.h"

#include "app/connection/CYGSConnection.h"
#include "foundation/ZURL.h"

namespace {

// Priority 2, as the session's own: a test's double comes first.
ZClassRegistration<CYGSAccountSessionBridge> s_registration(ZCloudAccountSession::kClassName, 2);

}  // namespace

CYGSAccountSessionBridge::CYGSAccountSessionBridge() : m_session(zCast<MCYGSSession>(CYGSConnection::create())) {
  if (!m_session) return;
  m_session->m_stateChangedListeners.addSelector(this, [this](MCYGSSession*) {
    ZSmartPtr<CYGSAccountSessionBridge> hold(this);
    m_stateListeners.fire(this);
  });
}

CYGSAccountSessionBridge::~CYGSAccountSessionBridge() {
  if (m_session) m_session->m_stateChangedListeners.removeTarget(this);
}
