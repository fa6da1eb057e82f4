#pragma once
// The fixture of the cloud computer list's tests: a fresh list over the
// shared fake session, the HTTP exchanges its requests made (answered by
// the test), and what the list reported.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/discovery/cloud/CYNetScannerInetImpl.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZClock.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudlist/CloudListFakes.h"
#include "tests/cloudrequests/CloudRequestFakes.h"

namespace cloud_list_test {

using cloud_request_test::FakeExchange;

inline constexpr char kCloudSuffix[] = ".cloud.invalid";

// One request on the wire: its name (the path after the base), its body.
struct Wire {
  FakeExchange* exchange;
  std::string name;
  ZSmartPtr<ZDictionary> body;
};

// Plist helpers.
ZSmartPtr<ZString> text(const char* value);
ZSmartPtr<ZNumber> number(int64_t value);
// {key: value, ...} from pairs of keys and objects.
ZSmartPtr<ZMutableDictionary> dict(std::initializer_list<std::pair<const char*, ZSmartPtr<ZObject>>> entries);
ZSmartPtr<ZMutableArray> array(std::initializer_list<ZSmartPtr<ZObject>> elements);
// A machine record {"machineuid", "name"} with a VNC service at 5900.
ZSmartPtr<ZMutableDictionary> machine(const char* uid, const char* name);
double tsOf(const Wire& wire);

class CloudListTest : public testing::Test {
 public:
  // Started, logged in and the (empty) list answered.
  void startListed() {
    m_list->start();
    logIn();
    answerList(array({}).get());
  }
  Wire onlyPoll() { return only("machinelistupdate"); }

 protected:
  void SetUp() override;
  void TearDown() override;

  FakeCloudSession* session() { return FakeCloudSession::shared(); }
  // Logged in (2, 3).
  void logIn() { session()->moveTo(2, 3); }

  // The requests started and neither answered nor cancelled, oldest first.
  std::vector<Wire> onWire();
  std::vector<std::string> namesOnWire();
  // The one request of that name on the wire; fails the test when there is
  // not exactly one.
  Wire only(const std::string& name);
  // Answers with HTTP 200 and the dictionary, "status" 0 added unless set.
  void answer(const Wire& wire, ZDictionary* reply = nullptr);
  void answerStatus(const Wire& wire, int32_t status);
  // Answers the only "machinelist" with those machines and the groups.
  void answerList(ZArray* machines, ZArray* groups = nullptr, ZObject* lastGroupsUpdate = nullptr);

  ZSmartPtr<ZManualClock> m_clock;
  FakeExchange::Use m_exchanges;
  CYRecordDomains::ScopedOverride m_domains{kCloudSuffix, nullptr};
  ZSmartPtr<TestOwner> m_owner;
  ZSmartPtr<CYNetScannerInetImpl> m_list;
  std::set<FakeExchange*> m_answered;

  // What the list reported.
  struct ServersEvent {
    bool loaded;
    ZSmartPtr<ZArray> records;
  };
  std::vector<ServersEvent> m_servers;
  struct GroupsEvent {
    ZSmartPtr<ZArray> groups;
    int64_t timeStamp;
  };
  std::vector<GroupsEvent> m_groups;
  int m_stateEvents = 0;
  std::vector<ZSmartPtr<ZDictionary>> m_chats;
};

}  // namespace cloud_list_test
