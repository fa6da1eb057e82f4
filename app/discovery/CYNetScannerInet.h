#pragma once
// The computer list of the logged-in cloud account, as the server list uses
// it: the account's groups and computers arrive through two lists, and the
// server list changes the account through the edit requests. It is not a
// CYNetScanner.
//
// Only the interface exists in this build: no cloud account session does
// yet, so no implementation is registered and create() answers null.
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

 protected:
  CYNetScannerInet() = default;
  ~CYNetScannerInet() override = default;

  // Not retained: the owner outlives the scanner.
  MCYNetScannerOwner* m_serverList = nullptr;
};
