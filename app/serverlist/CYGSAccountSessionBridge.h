#pragma once
// The shared account session as the cloud file storage sees it
// (ZCloudAccountSession): the registry's shared "ZCloudAccountSession" is
// this view of the shared "CYGSConnection", so the storage, the server list
// and the cloud computer list follow one session. Its state events are the
// session's, passed on at once.

#include "app/serverlist/MCYGSSession.h"
#include "http/ZCloudAccountSession.h"

class CYGSAccountSessionBridge final : public ZCloudAccountSession {
 public:
  static constexpr char kClassName[] = "CYGSAccountSessionBridge";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGSAccountSessionBridge, ZCloudAccountSession>(this, name);
  }

  CYGSAccountSessionBridge();

  int32_t state() override { return m_session ? m_session->state() : kStateWaitingForNetwork; }
  int32_t loginState() override { return m_session ? m_session->loginState() : kLoginStateNotLoggedIn; }
  ZSmartPtr<ZURL> baseURL() override { return m_session ? m_session->messageBaseURL() : nullptr; }
  bool renewSessionIfStale() override { return m_session && m_session->renewSessionIfStale(); }

 private:
  ~CYGSAccountSessionBridge() override;

  ZSmartPtr<MCYGSSession> m_session;
};
