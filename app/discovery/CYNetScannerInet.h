#pragma once
// The computer list of the logged-in cloud account, as the server list uses
// it: the account's groups and computers arrive through two lists, and the
// server list changes the account through the edit requests. It is not a
// CYNetScanner. The screens show its display status, the account screens
// open its pages, and a chat model sends through it (MCYChatDelegate, which
// the implementation carries).
//
// The implementation (app/discovery/cloud) registers for the programs that
// link it, the application among them; elsewhere create() answers null.
//
// Everything runs on the main thread.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class MCYNetScannerOwner;

class CYNetScannerInet : public ZObject {
 public:
  static constexpr char kClassName[] = "CYNetScannerInet";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScannerInet, ZObject>(this, name); }

  // What an edit request answers while the account is not logged in, or
  // when its arguments are refused.
  static constexpr int32_t kResultRefused = -30001;

  // statusCode(), from the account session's state and login state.
  static constexpr int32_t kStatusNotLoggedIn = 0;
  static constexpr int32_t kStatusWrongLogin = 1;
  static constexpr int32_t kStatusLoadingList = 2;
  static constexpr int32_t kStatusListed = 3;
  static constexpr int32_t kStatusLoggingOut = 4;
  static constexpr int32_t kStatusLoggingIn = 5;
  static constexpr int32_t kStatusConnecting = 6;
  static constexpr int32_t kStatusUpdateRequired = 7;
  static constexpr int32_t kStatusServerError = 8;
  static constexpr int32_t kStatusSSLError = 9;
  static constexpr int32_t kStatusProxyError = 10;
  static constexpr int32_t kStatusConnectedOther = 11;
  static constexpr int32_t kStatusWaitingForNetwork = 12;

  // The localized text the screens show for a status code; null for the
  // codes that show none (0, 3 and 11).
  static ZSmartPtr<ZString> statusText(int32_t code);
  // Whether a status is worth showing: connecting, logged in, or waiting
  // for the network (2, 3, 5 and 12).
  static bool isAccountInUseForStatus(int32_t code);

  // The first registered implementation, made for the server list; null when
  // none is registered.
  static ZSmartPtr<CYNetScannerInet> create(MCYNetScannerOwner* serverList);

  // Requests the computer list and keeps it up to date; cancels that.
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isLoggedIn() = 0;
  // Logs the account session out and reports an empty computer list.
  virtual void logout() = 0;
  // Whether the account's state is worth showing (connecting, logged in, or
  // waiting for the network).
  virtual bool isAccountInUse() = 0;
  // The display status; a list without an account session waits for the
  // network.
  virtual int32_t statusCode() { return kStatusWaitingForNetwork; }
  // The account's "company_name", or null.
  virtual ZSmartPtr<ZString> companyName() { return nullptr; }
  // The service's start page (with the session id and the extra query
  // entries) and its login page (with the device's ids, the redirect back
  // into the application and the extras, which replace entries of the same
  // name); null when the session knows no such page.
  virtual ZSmartPtr<ZString> startPageURL(const ZDictionary* extras) {
    (void)extras;
    return nullptr;
  }
  virtual ZSmartPtr<ZString> authorizeURL(const ZDictionary* extras) {
    (void)extras;
    return nullptr;
  }

  // Edit requests, each 0 when sent; the new state comes back with the next
  // computer list. The account's computers to delete (machine ids).
  virtual int32_t removeMachine(ZArray* machineUIDs) = 0;
  // The account's group list, as entries {"uid", "name"}.
  virtual int32_t updateUserGroups(ZArray* groups) = 0;
  // Only the changed fields of one computer; each of name, groups and info
  // may be null.
  virtual int32_t updateMachine(const ZString* machineUID, const ZString* name, ZArray* groups, ZDictionary* info) = 0;

  // The account's groups (scanner, entries {"uid", "name"}, the time stamp
  // of the account's groups or 0).
  ZCallback<CYNetScannerInet*, ZArray*, int64_t> m_groupsCallback;
  // The computer list (scanner, loaded, CYServerInfo list): empty and not
  // loaded when a request starts and at logout, the account's computers
  // once a list arrived.
  ZCallback<CYNetScannerInet*, bool, ZArray*> m_serversCallback;
  // After every change of the session's state the list acts on and after
  // every complete computer list.
  ZCallback<> m_connectionStateCallback;
  // Chat events: a "chat" push whole, the unread counters of a
  // "badges_update" push as {"tag": "iq", "content": [{"query":
  // "set-unread-counts", "counts"}]}, and the reply to a chat request.
  ZCallback<ZDictionary*> m_chatCallback;

 protected:
  CYNetScannerInet() = default;
  ~CYNetScannerInet() override = default;

  // Not retained: the owner outlives the scanner.
  MCYNetScannerOwner* m_serverList = nullptr;
};
