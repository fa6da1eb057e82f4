// The account's edit, chat and page requests of the cloud list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "tests/cloudlist/CloudListTestSupport.h"

using namespace cloud_list_test;

namespace {

std::string utf8(const ZString* value) { return value ? zUTF8(value) : "(null)"; }

std::vector<std::string> keysOf(const ZDictionary* dictionary) {
  std::vector<std::string> keys;
  ZSmartPtr<ZMutableArray> all = dictionary ? dictionary->allKeys() : ZMutableArray::create();
  for (uint64_t index = 0; index < all->count(); ++index) {
    keys.push_back(zUTF8(zCastBorrowed<ZString>(all->objectAtIndexNoRetain(index))));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

class CloudListEditTest : public CloudListTest {
 protected:
  void SetUp() override {
    CloudListTest::SetUp();
    startListed();
  }
};

TEST_F(CloudListTest, EditsWhileNotLoggedInAreRefusedAndSendNothing) {
  m_list->start();
  for (std::pair<int32_t, int32_t> states : {std::pair{0, 3}, std::pair{1, 3}, std::pair{2, 0}, std::pair{2, 4}}) {
    session()->moveTo(states.first, states.second);
    EXPECT_EQ(m_list->removeMachine(array({text("M1")}).get()), CYNetScannerInet::kResultRefused);
    EXPECT_EQ(m_list->updateUserGroups(array({}).get()), CYNetScannerInet::kResultRefused);
    EXPECT_EQ(m_list->updateMachine(text("M1").get(), text("n").get(), nullptr, nullptr),
              CYNetScannerInet::kResultRefused);
  }
  EXPECT_TRUE(onWire().empty());
  EXPECT_EQ(m_list->queuedRequests(), 0u);
}

TEST_F(CloudListEditTest, EditsWithoutTheirSubjectAreRefused) {
  EXPECT_EQ(m_list->removeMachine(nullptr), CYNetScannerInet::kResultRefused);
  EXPECT_EQ(m_list->updateUserGroups(nullptr), CYNetScannerInet::kResultRefused);
  EXPECT_EQ(m_list->updateMachine(nullptr, text("n").get(), nullptr, nullptr), CYNetScannerInet::kResultRefused);
  EXPECT_EQ(namesOnWire(), (std::vector<std::string>{"machinelistupdate"}));
}

TEST_F(CloudListEditTest, AnEditOrChatTheSessionMakesNoRequestForIsNotReportedAsSent) {
  // The envelope refuses a cleartext base URL beyond this machine.
  session()->m_baseURL = "http://cloud.invalid/api/";
  EXPECT_EQ(m_list->removeMachine(array({text("M1")}).get()), -1);
  EXPECT_EQ(m_list->updateUserGroups(array({}).get()), -1);
  EXPECT_EQ(m_list->updateMachine(text("M1").get(), text("n").get(), nullptr, nullptr), -1);
  EXPECT_EQ(m_list->sendChat(dict({}).get()), -1);
  EXPECT_EQ(m_list->queuedRequests(), 0u);
}

TEST_F(CloudListEditTest, TwoEditsGoOutOneAfterTheOther) {
  ZSmartPtr<ZMutableArray> groups = array({dict({{"uid", text("G1")}, {"name", text("Office")}})});
  EXPECT_EQ(m_list->removeMachine(array({text("M1"), text("M2")}).get()), 0);
  EXPECT_EQ(m_list->updateUserGroups(groups.get()), 0);
  EXPECT_EQ(namesOnWire(), (std::vector<std::string>{"machinelistupdate", "removemachine"}));
  Wire remove = only("removemachine");
  EXPECT_EQ(keysOf(remove.body.get()), (std::vector<std::string>{"machineuids"}));
  EXPECT_TRUE(remove.body->objectForKey(zString("machineuids").get())->isEqual(array({text("M1"), text("M2")}).get()));
  answer(remove);
  Wire upload = only("/updateusergroup");
  EXPECT_EQ(zUTF8(upload.exchange->request()->url()->path().get()), "/api//updateusergroup");
  EXPECT_TRUE(upload.body->objectForKey(zString("groups").get())->isEqual(groups.get()));
  answer(upload);
  EXPECT_EQ(m_list->queuedRequests(), 0u);
}

TEST_F(CloudListEditTest, AMachineUpdateSendsOnlyTheGivenFields) {
  EXPECT_EQ(m_list->updateMachine(text("M1").get(), text("Renamed").get(), nullptr, nullptr), 0);
  Wire rename = only("/updatemachine");
  EXPECT_EQ(zUTF8(rename.exchange->request()->url()->path().get()), "/api//updatemachine");
  EXPECT_EQ(keysOf(rename.body.get()), (std::vector<std::string>{"name", "uid"}));
  EXPECT_EQ(utf8(rename.body->stringForKey(zString("name").get()).get()), "Renamed");
  answer(rename);
  m_list->updateMachine(text("M1").get(), nullptr, array({text("G1")}).get(), dict({{"notes", text("n")}}).get());
  EXPECT_EQ(keysOf(only("/updatemachine").body.get()), (std::vector<std::string>{"groups", "info", "uid"}));
}

TEST_F(CloudListEditTest, AChatSendsItsEntriesBehindSendAndItsReplyIsAChatEvent) {
  EXPECT_EQ(m_list->sendChat(nullptr), -1);
  EXPECT_EQ(m_list->queuedRequests(), 0u);
  EXPECT_EQ(m_list->sendChat(dict({{"text", text("hi")}}).get()), 0);
  EXPECT_EQ(m_list->sendChat(dict({{"action", text("history")}}).get()), 0);
  Wire first = only("chat");
  EXPECT_EQ(utf8(first.body->stringForKey(zString("action").get()).get()), "send");
  EXPECT_EQ(utf8(first.body->stringForKey(zString("text").get()).get()), "hi");
  answer(first, dict({{"messages", array({})}}).get());
  ASSERT_EQ(m_chats.size(), 1u);
  EXPECT_TRUE(m_chats[0]->objectForKey(zString("messages").get()));
  EXPECT_EQ(utf8(only("chat").body->stringForKey(zString("action").get()).get()), "history");
}

TEST_F(CloudListEditTest, TheChatInterfaceIsTheListsOwn) {
  ZSmartPtr<MCYChatDelegate> chat = zCast<MCYChatDelegate>(m_list);
  ASSERT_TRUE(chat);
  EXPECT_TRUE(chat->isConnected());
  EXPECT_TRUE(chat->isLoggedIn());
  EXPECT_EQ(chat->sendChat(dict({}).get()), 0);
  only("chat");
  EXPECT_EQ(zCast<CYNetScannerInet>(chat.get()), m_list);
}

TEST_F(CloudListTest, TheStartPageNeedsTheHubsPageAndCarriesTheSessionID) {
  session()->m_sessionID = text("S1");
  EXPECT_EQ(m_list->startPageURL(nullptr), nullptr);
  session()->m_hubInfo = dict({{"other", text("x")}});
  EXPECT_EQ(m_list->startPageURL(nullptr), nullptr);
  session()->m_hubInfo = dict({{"startpage_url", text("https://hub.invalid/start")}});
  EXPECT_EQ(utf8(m_list->startPageURL(nullptr).get()), "https://hub.invalid/start?sessionid=S1");
  session()->m_sessionID.reset();
  EXPECT_EQ(utf8(m_list->startPageURL(nullptr).get()), "https://hub.invalid/start");
  EXPECT_EQ(utf8(m_list->startPageURL(dict({{"theme", text("dark")}}).get()).get()),
            "https://hub.invalid/start?theme=dark");
}

TEST_F(CloudListTest, TheLoginPageCarriesTheDevicesIDsAndTheExtrasWin) {
  EXPECT_EQ(m_list->authorizeURL(nullptr), nullptr);
  session()->m_authURL = text("https://cloud.invalid/oauth/authorize");
  session()->m_machineUID = text("m01");
  session()->m_clientID = text("com.calyra.app");
  ZSmartPtr<ZString> plain = m_list->authorizeURL(nullptr);
  ASSERT_TRUE(plain);
  const std::string page = zUTF8(plain.get());
  EXPECT_EQ(page.rfind("https://cloud.invalid/oauth/authorize?", 0), 0u) << page;
  EXPECT_NE(page.find("redirect_uri=calyra%3A%2F%2Fgsauth%2F"), std::string::npos) << page;
  EXPECT_NE(page.find("response_type=token"), std::string::npos) << page;
  EXPECT_NE(page.find("machineuid=m01"), std::string::npos) << page;
  EXPECT_NE(page.find("client_id=com.calyra.app"), std::string::npos) << page;
  const std::string chosen =
      zUTF8(m_list->authorizeURL(dict({{"response_type", text("code")}, {"state", text("n1")}}).get()).get());
  EXPECT_NE(chosen.find("response_type=code"), std::string::npos) << chosen;
  EXPECT_EQ(chosen.find("response_type=token"), std::string::npos) << chosen;
  EXPECT_NE(chosen.find("state=n1"), std::string::npos) << chosen;
}

TEST_F(CloudListTest, TheCompanyNameComesFromTheUserInformation) {
  EXPECT_EQ(m_list->companyName(), nullptr);
  session()->m_userInfo = dict({{"company_name", number(3)}});
  EXPECT_EQ(m_list->companyName(), nullptr);
  session()->m_userInfo = dict({{"company_name", text("Acme")}});
  EXPECT_EQ(utf8(m_list->companyName().get()), "Acme");
}

}  // namespace
