#pragma once
// The account session of these tests, registered as the shared one: the
// group right and the access token are what the test sets, everything else
// does nothing.

#include "app/connection/CYGSConnection.h"
#include "tests/support/NullGSSession.h"

namespace serverlist_test {

class ScriptedSession final : public CYGSConnection, public NullGSSession {
 public:
  static constexpr char kClassName[] = "ScriptedSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ScriptedSession, CYGSConnection, MCYGSSession>(this, name);
  }
  static ScriptedSession* shared() { return zCastBorrowed<ScriptedSession>(CYGSConnection::create().get()); }

  ZSmartPtr<ZString> sessionID() override { return nullptr; }
  ZSmartPtr<ZString> machineUID() override { return nullptr; }
  ZSmartPtr<CYGSMessage> createMessage(ZString*, ZDictionary*, uint32_t) override { return nullptr; }
  bool canEditGroups() override { return mayEdit; }
  ZSmartPtr<ZString> accessToken() override { return access; }

  bool mayEdit = true;
  ZSmartPtr<ZString> access;
};

}  // namespace serverlist_test
