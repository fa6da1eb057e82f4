#pragma once
// The account session of these tests, registered as the shared one: the
// group right and the access token are what the test sets, everything else
// does nothing; and the reset of it and the scanner doubles.

#include "app/connection/CYGSConnection.h"
#include "tests/support/FakeScanners.h"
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
  // The scanner doubles installed and empty, the session granting group
  // edits without a token: before each test starts its list.
  static void resetDoubles() {
    test_doubles::FakeCloudScanner::install();
    test_doubles::FakeCloudScanner::reset();
    test_doubles::FakeStoredScanner::install();
    test_doubles::FakeStoredScanner::reset();
    shared()->mayEdit = true;
    shared()->access = nullptr;
  }

  ZSmartPtr<ZString> sessionID() override { return nullptr; }
  ZSmartPtr<ZString> machineUID() override { return nullptr; }
  ZSmartPtr<CYGSMessage> createMessage(ZString*, ZDictionary*, uint32_t) override { return nullptr; }
  bool canEditGroups() override { return mayEdit; }
  ZSmartPtr<ZString> accessToken() override { return access; }

  bool mayEdit = true;
  ZSmartPtr<ZString> access;
};

}  // namespace serverlist_test
