#pragma once
// The cloud computer list over the shared account session: a "machinelist"
// whenever the session becomes logged in, then a long poll
// ("machinelistupdate" with "ts") that brings changed lists, the account's
// groups, chat messages and unread counters; the edit and chat requests go
// through one serial queue beside it. Whatever the session does next (a
// failure, a logout, a new login) cancels both and empties the list.
//
// Registered as the implementation of CYNetScannerInet. Main thread only,
// like the session whose events drive it.

#include <cstdint>

#include "app/connection/CYGSConnection.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/MCYChatDelegate.h"
#include "app/discovery/cloud/CYCloudRequestQueue.h"
#include "foundation/ZDictionary.h"

class MCYGSSession;

class CYNetScannerInetImpl final : public CYNetScannerInet, public MCYChatDelegate {
 public:
  static constexpr char kClassName[] = "CYNetScannerInetImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYNetScannerInetImpl, CYNetScannerInet, MCYChatDelegate>(this, name);
  }

  // How long a long poll may stay unanswered before it is sent again with
  // the same "ts".
  static constexpr double kLongPollTimeout = 300;
  // Where the login page sends the browser back to.
  static constexpr char kLoginRedirectURI[] = "calyra://gsauth/";

  CYNetScannerInetImpl();

  void start() override;
  void stop() override;
  // Cancels everything, then asks for the whole list when started and
  // logged in; otherwise only reports the empty list.
  void refresh();
  bool isConnected() override;
  bool isLoggedIn() override;
  void logout() override;
  bool isAccountInUse() override { return isAccountInUseForStatus(statusCode()); }
  int32_t statusCode() override;

  // Edits and chats answer 0 when queued, kResultRefused as the interface
  // says, and -1 when the session made no request.
  int32_t removeMachine(ZArray* machineUIDs) override;
  int32_t updateUserGroups(ZArray* groups) override;
  int32_t updateMachine(const ZString* machineUID, const ZString* name, ZArray* groups, ZDictionary* info) override;
  int32_t sendChat(ZDictionary* message) override;

  ZSmartPtr<ZString> companyName() override;
  ZSmartPtr<ZString> startPageURL(const ZDictionary* extras) override;
  ZSmartPtr<ZString> authorizeURL(const ZDictionary* extras) override;

  // The "ts" the next long poll sends (seconds since 2001-01-01).
  double updateTimestamp() const { return m_updateTimestamp; }
  int64_t lastGroupsUpdate() const { return m_lastGroupsUpdate; }
  bool isListLoaded() const { return m_listLoaded; }
  uint64_t queuedRequests() const { return m_requestQueue.count(); }
  bool isLongPolling() const { return m_longPoll != nullptr; }

 private:
  ~CYNetScannerInetImpl() override;

  void connectionStateChanged();
  void cancelAll();
  void reportEmptyList();
  // A request through the queue, its reply handled by the method; false
  // when the session made no request (no session, or a base URL requests
  // may not go to), and nothing was queued.
  bool enqueue(const char* name, ZDictionary* body, void (CYNetScannerInetImpl::*handler)(ZDictionary*));
  int32_t enqueueEdit(const char* name, ZDictionary* body);
  void machineListReceived(ZDictionary* reply);
  void editReplyReceived(ZDictionary* reply);
  void chatReplyReceived(ZDictionary* reply);
  void startLongPoll(bool freshTimestamp);
  void dropLongPoll();
  void pushReceived(ZDictionary* reply);
  void groupsPushed(ZDictionary* reply);

  ZSmartPtr<CYGSConnection> m_gsConnection;
  // The same session through the interface that tells its states.
  ZSmartPtr<MCYGSSession> m_session;
  int32_t m_lastConnectionState = 0;
  bool m_started = false;
  ZSmartPtr<CYGSMessage> m_longPoll;
  double m_updateTimestamp = 0;
  CYCloudRequestQueue m_requestQueue;
  int64_t m_lastGroupsUpdate = 0;
  bool m_listLoaded = false;
};
