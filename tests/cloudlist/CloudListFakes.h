#pragma once
// Doubles for the cloud computer list's tests: an account session the test
// moves between states by hand (registered as the shared CYGSConnection
// above the real one), whose requests are the real envelope over the HTTP
// exchanges the test answers (FakeExchange), and the list's owner.

#include <string>
#include <vector>

#include "app/connection/CYGSConnection.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/serverlist/CYGSMessageImpl.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "tests/support/NullGSSession.h"

namespace cloud_list_test {

class FakeCloudSession final : public CYGSConnection, public NullGSSession {
 public:
  static constexpr char kClassName[] = "FakeCloudSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<FakeCloudSession, CYGSConnection, MCYGSSession>(this, name);
  }

  // The process's shared session, as the list finds it; the program
  // registers the class as the shared CYGSConnection.
  static FakeCloudSession* shared() {
    static ZSmartPtr<FakeCloudSession> session = zCast<FakeCloudSession>(CYGSConnection::create());
    return session.get();
  }
  // Back to waiting for the network, nothing recorded, no account data.
  void reset() {
    m_state = 0;
    m_loginState = 0;
    m_failures.clear();
    m_logouts = 0;
    m_sessionID.reset();
    m_machineUID.reset();
    m_hubInfo.reset();
    m_userInfo.reset();
    m_authURL.reset();
    m_clientID.reset();
    m_baseURL = kBaseURL;
  }

  // Sets both states and tells the listeners.
  void moveTo(int32_t state, int32_t loginState) {
    m_state = state;
    m_loginState = loginState;
    m_stateChangedListeners.fire(this);
  }

  ZSmartPtr<ZString> sessionID() override { return m_sessionID; }
  ZSmartPtr<ZString> machineUID() override { return m_machineUID; }
  ZSmartPtr<CYGSMessage> createMessage(ZString* name, ZDictionary* body, uint32_t flags) override {
    return CYGSMessageImpl::create(this, name, body, flags);
  }

  ZSmartPtr<ZURL> messageBaseURL() override { return ZURL::createWithString(zString(m_baseURL).get()); }
  int32_t state() override { return m_state; }
  void handleNetworkError(int32_t kind) override { m_failures.push_back(kind); }
  int32_t loginState() override { return m_loginState; }
  void logout() override { ++m_logouts; }
  ZSmartPtr<ZDictionary> hubInfo() override { return m_hubInfo; }
  ZSmartPtr<ZDictionary> userInfo() override { return m_userInfo; }
  ZSmartPtr<ZString> authURL() override { return m_authURL; }
  ZSmartPtr<ZString> clientID() override { return m_clientID; }

  static constexpr char kBaseURL[] = "https://127.0.0.1:8443/api/";

  const char* m_baseURL = kBaseURL;
  int32_t m_state = 0;
  int32_t m_loginState = 0;
  std::vector<int32_t> m_failures;
  int m_logouts = 0;
  ZSmartPtr<ZString> m_sessionID;
  ZSmartPtr<ZString> m_machineUID;
  ZSmartPtr<ZDictionary> m_hubInfo;
  ZSmartPtr<ZDictionary> m_userInfo;
  ZSmartPtr<ZString> m_authURL;
  ZSmartPtr<ZString> m_clientID;
};

class TestOwner final : public ZObject, public MCYNetScannerOwner {
 public:
  static constexpr char kClassName[] = "TestOwner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestOwner, ZObject, MCYNetScannerOwner>(this, name); }

  ZSmartPtr<ZMutableArray> serversInGroup(const ZString*) override { return ZMutableArray::create(); }
  bool groupHasServers(const ZString*) override { return false; }
  ZKeychain* scannerKeychain() override { return nullptr; }
  void saveCloudLogin() override { ++m_saves; }

  int m_saves = 0;
};

}  // namespace cloud_list_test
