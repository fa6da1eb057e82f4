#include "tests/cloudlist/CloudListFakes.h"

#include "foundation/ZClassFactory.h"

namespace cloud_list_test {

namespace {

ZClassRegistration<FakeCloudSession> s_session(CYGSConnection::kClassName, 0);

}  // namespace

FakeCloudSession* FakeCloudSession::shared() {
  static ZSmartPtr<FakeCloudSession> session = zCast<FakeCloudSession>(CYGSConnection::create());
  return session.get();
}

void FakeCloudSession::reset() {
  m_state = 0;
  m_loginState = 0;
  m_failures.clear();
  m_logouts = 0;
  m_sessionID.reset();
  m_machineUID.reset();
  m_hubInfo.reset();
  m_userInfo.reset();
  m_authURL.reset();
}

}  // namespace cloud_list_test
