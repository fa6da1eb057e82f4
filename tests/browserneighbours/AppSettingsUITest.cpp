// The application settings screen with the lists' sort options, the cloud
// account's page and the cloud login, in the headless host.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings-ui/CYCloudLoginRedirect.h"
#include "app/app-settings-ui/CYInetController.h"
#include "app/app-settings-ui/CYInetLogin.h"
#include "foundation/ZNumber.h"
#include "platform/UIKit/UINavigationController.h"
#include "tests/browserneighbours/NeighboursWorld.h"

namespace neighbours_test {
namespace {

std::vector<std::string> texts(const ZArray* array) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < array->count(); ++i) {
    ZObject* item = array->objectAtIndexNoRetain(i);
    if (auto* number = zCastBorrowed<ZNumber>(item)) {
      out.push_back(std::to_string(number->longLongValue()));
    } else {
      out.push_back(TokenSession::text(zCastBorrowed<ZString>(item)));
    }
  }
  return out;
}

std::string address(const ZURL* url) { return url ? zUTF8(url->absoluteString().get()) : "(none)"; }

TEST(AppSettingsControllerTest, IsATitledGroupedTableWithNothingToSet) {
  NeighboursWorld world;
  const ZSmartPtr<CYAppSettingsController> screen = CYAppSettingsController::create(world.list());
  world.driver().show(UINavigationController::createWithRootViewController(screen.get()).get());
  EXPECT_EQ(TokenSession::text(screen->title()), "Settings");
  EXPECT_EQ(screen->tableStyle(), UITableViewStyle::kGrouped);
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
  EXPECT_EQ(screen->serverList().get(), world.list());
}

TEST(AppSettingsControllerTest, TheSortOptionsAreThreeTitlesOverTheModesZeroToTwo) {
  EXPECT_EQ(texts(CYAppSettingsController::sortModeTitles().get()),
            (std::vector<std::string>{"Name", "Address", "Online status"}));
  EXPECT_EQ(texts(CYAppSettingsController::sortModeTitlesInet().get()),
            (std::vector<std::string>{"Name", "Computer ID", "Online status"}));
  EXPECT_EQ(texts(CYAppSettingsController::sortModeValues().get()), (std::vector<std::string>{"0", "1", "2"}));
}

class CloudPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PagesCloudScanner::s_startPage = "https://cloud.invalid/start";
    PagesCloudScanner::s_loginPage = "https://cloud.invalid/oauth/authorize";
    CYCloudLoginRedirect::cancel();
  }
  void TearDown() override {
    PagesCloudScanner::s_startPage.clear();
    PagesCloudScanner::s_loginPage.clear();
    CYCloudLoginRedirect::cancel();
  }

  // A list screen on screen, over which the login goes up.
  UIViewController* showList() {
    m_listScreen = UIViewController::create();
    m_world.driver().show(UINavigationController::createWithRootViewController(m_listScreen.get()).get());
    return m_listScreen.get();
  }
  // The login page on top of the screens, or null.
  CYInetLoginPage* shownPage() {
    const std::vector<UIViewController*> stack = m_world.driver().presentedStack();
    auto* navigation = zCastBorrowed<UINavigationController>(stack.back());
    return navigation ? zCastBorrowed<CYInetLoginPage>(navigation->topViewController()) : nullptr;
  }
  // The login opened over the list and fully on screen.
  ZSmartPtr<CYInetLogin> openLogin() {
    m_world.start();
    ZSmartPtr<CYInetLogin> login = CYInetLogin::create(m_world.list());
    login->presentCloudLogin(showList());
    m_world.driver().advance(1);
    return login;
  }

  NeighboursWorld m_world;
  ZSmartPtr<UIViewController> m_listScreen;
};

TEST_F(CloudPagesTest, TheAccountPageLoadsTheStartPageAndRefreshLoadsItAgain) {
  m_world.start();
  const ZSmartPtr<CYInetController> page = CYInetController::create(m_world.list());
  m_world.driver().show(UINavigationController::createWithRootViewController(page.get()).get());
  EXPECT_EQ(address(page->URL().get()), "https://cloud.invalid/start?page=1");
  EXPECT_EQ(page->loads(), 1);
  ASSERT_TRUE(m_world.driver().tapBarButton("Refresh"));
  EXPECT_EQ(address(page->URL().get()), "https://cloud.invalid/start?page=2");
  EXPECT_EQ(page->loads(), 2);
}

TEST_F(CloudPagesTest, WithoutAStartPageTheAccountPageShowsNothing) {
  PagesCloudScanner::s_startPage.clear();
  m_world.start();
  const ZSmartPtr<CYInetController> page = CYInetController::create(m_world.list());
  m_world.driver().show(page.get());
  page->refreshClicked();
  EXPECT_EQ(page->URL(), nullptr);
  EXPECT_EQ(page->loads(), 0);
}

TEST_F(CloudPagesTest, TheLoginPageCarriesTheValueOfTheOneRedirectTaken) {
  const ZSmartPtr<CYInetLogin> login = openLogin();
  CYInetLoginPage* page = shownPage();
  ASSERT_NE(page, nullptr) << ::testing::PrintToString(m_world.driver().presentedClasses());
  EXPECT_EQ(login->page().get(), page);
  const std::string shown = address(page->URL().get());
  EXPECT_EQ(shown.rfind("https://cloud.invalid/oauth/authorize?state=", 0), 0u) << shown;
  ASSERT_TRUE(CYCloudLoginRedirect::isPending());

  // What the scene checks of the redirect: only the page's own value.
  const ZSmartPtr<ZMutableDictionary> forged = ZMutableDictionary::create();
  forged->setObjectForKey(zString("0000").get(), zString("state").get());
  EXPECT_FALSE(CYCloudLoginRedirect::accept(forged.get()));
  EXPECT_TRUE(CYCloudLoginRedirect::accept(page->URL()->queryParameters().get()));
}

TEST_F(CloudPagesTest, WithoutALoginPageAnAlertSaysSoAndNoRedirectIsTaken) {
  PagesCloudScanner::s_loginPage.clear();
  const ZSmartPtr<CYInetLogin> login = openLogin();
  const std::optional<UIDriver::Alert> alert = m_world.driver().alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "Error");
  EXPECT_EQ(alert->message, "The cloud login page is not available.");
  EXPECT_EQ(alert->actions, (std::vector<std::string>{"OK"}));
  EXPECT_FALSE(CYCloudLoginRedirect::isPending());
  EXPECT_EQ(login->page(), nullptr);
}

TEST_F(CloudPagesTest, WithoutACloudListTheLoginAlertsToo) {
  ZSmartPtr<CYInetLogin> login = CYInetLogin::create(m_world.list());
  login->presentCloudLogin(showList());
  m_world.driver().advance(1);
  ASSERT_TRUE(m_world.driver().alert());
  EXPECT_FALSE(CYCloudLoginRedirect::isPending());
}

TEST_F(CloudPagesTest, ASecondAskWhileThePageIsUpOpensNoOther) {
  const ZSmartPtr<CYInetLogin> login = openLogin();
  const std::string first = address(shownPage()->URL().get());
  login->presentCloudLogin(m_listScreen.get());
  m_world.driver().advance(1);
  EXPECT_EQ(m_world.driver().presentedStack().size(), 2u);
  EXPECT_EQ(address(shownPage()->URL().get()), first);
}

TEST_F(CloudPagesTest, CancelGivesTheLoginUp) {
  const ZSmartPtr<CYInetLogin> login = openLogin();
  ASSERT_TRUE(m_world.driver().tapBarButton("Cancel"));
  m_world.driver().advance(1);
  EXPECT_EQ(m_world.driver().presentedStack().size(), 1u);
  EXPECT_FALSE(CYCloudLoginRedirect::isPending());
  login->gotLogin(nullptr);
  EXPECT_TRUE(m_world.session()->logins.empty());
}

ZSmartPtr<ZDictionary> reply(const std::vector<std::pair<const char*, ZSmartPtr<ZObject>>>& entries) {
  const ZSmartPtr<ZMutableDictionary> out = ZMutableDictionary::create();
  for (const auto& [key, value] : entries) out->setObjectForKey(value.get(), zString(key).get());
  return out;
}

ZSmartPtr<ZObject> text(const char* value) { return zString(value); }
ZSmartPtr<ZObject> number(int32_t value) { return ZNumber::numberWithInt(value); }

TEST_F(CloudPagesTest, ASuccessfulReplyHandsBothTokensOverAndThePageGoes) {
  for (const ZSmartPtr<ZObject>& status : {text("0"), number(0)}) {
    SCOPED_TRACE(TokenSession::text(zCastBorrowed<ZString>(status.get())));
    m_world.session()->logins.clear();
    const ZSmartPtr<CYInetLogin> login = openLogin();
    login->gotLogin(reply({{"status", status}, {"access_token", text("at-1")}, {"refresh_token", text("rt-1")}}).get());
    m_world.driver().advance(1);
    EXPECT_EQ(m_world.session()->logins, (std::vector<std::vector<std::string>>{{"at-1", "rt-1"}}));
    EXPECT_EQ(m_world.driver().presentedStack().size(), 1u);
    EXPECT_FALSE(CYCloudLoginRedirect::isPending());
  }
}

// Each reply lacks one thing a login needs; none logs in, and the page stays
// for the person to cancel.
TEST_F(CloudPagesTest, AMalformedReplyChangesNothing) {
  const ZSmartPtr<ZObject> at = text("at-1");
  const ZSmartPtr<ZObject> rt = text("rt-1");
  const std::vector<std::pair<std::string, ZSmartPtr<ZDictionary>>> cases = {
      {"no reply", nullptr},
      {"no status", reply({{"access_token", at}, {"refresh_token", rt}})},
      {"status 1", reply({{"status", number(1)}, {"access_token", at}, {"refresh_token", rt}})},
      {"status text 1", reply({{"status", text("1")}, {"access_token", at}, {"refresh_token", rt}})},
      {"status text 00", reply({{"status", text("00")}, {"access_token", at}, {"refresh_token", rt}})},
      {"status an array", reply({{"status", ZArray::create()}, {"access_token", at}, {"refresh_token", rt}})},
      {"no access token", reply({{"status", number(0)}, {"refresh_token", rt}})},
      {"no refresh token", reply({{"status", number(0)}, {"access_token", at}})},
      {"access token a number", reply({{"status", number(0)}, {"access_token", number(7)}, {"refresh_token", rt}})},
      {"refresh token a number", reply({{"status", number(0)}, {"access_token", at}, {"refresh_token", number(7)}})},
      {"empty access token", reply({{"status", number(0)}, {"access_token", text("")}, {"refresh_token", rt}})},
      {"empty refresh token", reply({{"status", number(0)}, {"access_token", at}, {"refresh_token", text("")}})},
  };
  const ZSmartPtr<CYInetLogin> login = openLogin();
  for (const auto& [name, given] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CYInetLogin::isSuccessfulLogin(given.get()));
    login->gotLogin(given.get());
    m_world.driver().advance(1);
    EXPECT_TRUE(m_world.session()->logins.empty());
    EXPECT_NE(shownPage(), nullptr);
  }
}

}  // namespace
}  // namespace neighbours_test
