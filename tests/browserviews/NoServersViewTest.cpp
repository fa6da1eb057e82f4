// The empty-list form and its controller: both forms' contents, the layout
// computed from the artwork's sizes and the fitted paragraphs, the buttons'
// messages, the agent alert that opens nothing, and the pictures of both
// forms.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/browser/CYAgentDownload.h"
#include "app/browser/CYFormController.h"
#include "app/browser/CYNoServersView.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UISafeArea.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/NullGSSession.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewGolden.h"

namespace {

using browser_views_test::artworkSize;
using browser_views_test::BrowserArtworkScope;
using browser_views_test::hasFrame;

std::string textOf(const ZString* text) { return text ? zUTF8(text) : std::string("(null)"); }

// An account session that answers only its user's e-mail.
class FakeSession final : public CYGSConnection, public NullGSSession {
 public:
  static constexpr char kClassName[] = "BrowserViewsFakeSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeSession, CYGSConnection, MCYGSSession>(this, name); }

  ZSmartPtr<ZString> sessionID() override { return nullptr; }
  ZSmartPtr<ZString> machineUID() override { return nullptr; }
  ZSmartPtr<CYGSMessage> createMessage(ZString*, ZDictionary*, uint32_t) override { return nullptr; }
  ZSmartPtr<ZString> userEmail() override { return m_email; }

  ZSmartPtr<ZString> m_email;
};

class Recorder final : public UIObject, public MCYNoServersViewDelegate {
 public:
  static constexpr char kClassName[] = "BrowserViewsRecorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Recorder, UIObject, MCYNoServersViewDelegate>(this, name);
  }
  void noServersViewLoginClicked() override { ++m_logins; }
  void noServersViewAddClicked() override { ++m_adds; }
  int m_logins = 0;
  int m_adds = 0;
};

// Where the form's layout puts its views, worked out from the artwork and
// the paragraphs' fitted heights alone.
struct ExpectedLayout {
  ZRect icon, top, button, middle, add;
  bool showsIcon = false;
};

ExpectedLayout expectedLayout(CYNoServersView* form, double width, double height, UIEdgeInsets safe) {
  ExpectedLayout out;
  const ZSize icon = artworkSize("cy_icon_iphone_ipad");
  double y = 30;
  out.showsIcon = height > 300;
  if (out.showsIcon) {
    out.icon = {(width - icon.width) * 0.5, 30, icon.width, icon.height};
    y = icon.height + 60;
  }
  const double x0 = safe.left + 20;
  const double column = width - x0 - (safe.right + 20);
  const double topHeight = form->topLabel()->sizeThatFits({column, 0}).height;
  out.top = {x0, y, column, topHeight};
  y += topHeight + 20;
  if (form->addButton()) {
    out.button = {x0, y, column, 38};
    y += 78;
  } else {
    const double title = form->loginButton()->sizeThatFits({}).width;
    out.button = {(width - title - 40) * 0.5, y, title + 40, 48};
    y += 68;
  }
  const double middleHeight = form->middleLabel()->sizeThatFits({column, 0}).height;
  out.middle = {x0, y, column, middleHeight};
  y += middleHeight;
  if (form->addButton()) {
    y += 20;
    out.add = {x0, y, column, 38};
    y += 38;
  }
  const double shift = std::floor((height - y) * 0.5) - 15;
  for (ZRect* rect : {&out.icon, &out.top, &out.button, &out.middle, &out.add}) rect->y += shift;
  return out;
}

void expectLaidOut(CYNoServersView* form, double width, double height, UIEdgeInsets safe = {}) {
  const ExpectedLayout expected = expectedLayout(form, width, height, safe);
  EXPECT_EQ(form->icon()->isHidden(), !expected.showsIcon);
  if (expected.showsIcon) {
    EXPECT_TRUE(hasFrame(form->icon(), expected.icon));
  }
  EXPECT_TRUE(hasFrame(form->topLabel(), expected.top));
  EXPECT_TRUE(hasFrame(form->loginButton(), expected.button));
  EXPECT_TRUE(hasFrame(form->middleLabel(), expected.middle));
  if (form->addButton()) {
    EXPECT_TRUE(hasFrame(form->addButton(), expected.add));
  }
}

ZSmartPtr<CYNoServersView> formOfSize(const ZString* login, double width, double height) {
  ZSmartPtr<CYNoServersView> form = CYNoServersView::create(login, nullptr);
  form->setFrame({0, 0, width, height});
  form->layoutIfNeeded();
  return form;
}

// A finger down and up on the middle of a control, as the host delivers it.
void tapControl(UIControl* control) {
  const ZRect box = control->bounds();
  ASSERT_TRUE(control->touchBegan({box.width / 2, box.height / 2}));
  control->touchEnded({box.width / 2, box.height / 2});
}

TEST(NoServersView, TheLogInFormInvitesToLogInAndToAddByHand) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYNoServersView> form = CYNoServersView::create(nullptr, nullptr);
  EXPECT_TRUE(hasFrame(form.get(), {0, 0, 0, 0}));
  EXPECT_EQ(form->autoresizingMask(), kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  ASSERT_TRUE(form->addButton());
  ASSERT_EQ(form->subviews().size(), 5u);
  EXPECT_EQ(form->subviews()[0].get(), static_cast<UIView*>(form->icon()));
  EXPECT_EQ(form->subviews()[1].get(), static_cast<UIView*>(form->topLabel()));
  EXPECT_EQ(form->subviews()[2].get(), static_cast<UIView*>(form->loginButton()));
  EXPECT_EQ(form->subviews()[3].get(), static_cast<UIView*>(form->middleLabel()));
  EXPECT_EQ(form->subviews()[4].get(), static_cast<UIView*>(form->addButton()));
  EXPECT_EQ(textOf(form->topLabel()->text().get()),
            "Set up a Calyra account to make your computers accessible from anywhere in the world.");
  EXPECT_EQ(textOf(form->loginButton()->currentTitle().get()), "Login or Register");
  EXPECT_EQ(textOf(form->middleLabel()->text().get()),
            "Or you may add the connection manually using hostname or IP address.");
  EXPECT_EQ(textOf(form->addButton()->currentTitle().get()), "Add Manually");
  for (CYParagraphLabel* label : {form->topLabel(), form->middleLabel()}) {
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->textAlignment(), UITextAlignment::kCenter);
    EXPECT_EQ(label->font()->pointSize(), 16);
    EXPECT_EQ(label->lineSpacing(), 6);
  }
  EXPECT_EQ(form->loginButton()->background()->caps(), (UIEdgeInsets{20, 18, 20, 18}));
}

TEST(NoServersView, TheLoggedInFormShowsTheAgentAddressAndNoAddButton) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYNoServersView> form = CYNoServersView::create(zString("ann@example.com").get(), nullptr);
  EXPECT_FALSE(form->addButton());
  EXPECT_EQ(form->subviews().size(), 4u);
  EXPECT_EQ(textOf(form->topLabel()->text().get()), "Please visit the following link on the target computer");
  EXPECT_EQ(textOf(form->loginButton()->currentTitle().get()), CYAgentDownload::kDefaultAddress);
  EXPECT_EQ(textOf(form->middleLabel()->text().get()), "to set up Calyra Agent.");
  EXPECT_EQ(form->loginButton()->background()->caps(), (UIEdgeInsets{25, 23, 25, 23}));
}

// User defaults of the test's own, in memory.
class MemoryDefaults final : public ZUserDefaults {
 public:
  ZSmartPtr<ZObject> objectForKey(const ZString* key) override { return m_values->objectForKey(key); }
  int32_t addObjectIfAbsent(ZObject*, const ZString*, ZSmartPtr<ZObject>*) override { return -1; }
  int32_t setObjectForKey(ZObject* value, const ZString* key) override {
    m_values->setObjectForKey(value, const_cast<ZString*>(key));
    return 0;
  }
  ZSmartPtr<ZDictionary> dictionaryRepresentation() override { return m_values; }

  ZSmartPtr<ZMutableDictionary> m_values = ZMutableDictionary::create();
};

TEST(NoServersView, TheAgentAddressIsASetting) {
  const std::string fallback = CYAgentDownload::kDefaultAddress;
  EXPECT_EQ(fallback.substr(fallback.size() - 10), "/downloads");
  EXPECT_EQ(textOf(CYAgentDownload::address(nullptr).get()), fallback);
  ZSmartPtr<MemoryDefaults> defaults = zNew<MemoryDefaults>();
  const ZSmartPtr<ZString> key = zString(CYAgentDownload::kAddressKey);
  EXPECT_EQ(textOf(CYAgentDownload::address(defaults.get()).get()), fallback);
  defaults->setObjectForKey(zString("https://downloads.example.com/downloads").get(), key.get());
  EXPECT_EQ(textOf(CYAgentDownload::address(defaults.get()).get()), "https://downloads.example.com/downloads");
  // What is no text, or an empty one, gives the default.
  defaults->setObjectForKey(zString("").get(), key.get());
  EXPECT_EQ(textOf(CYAgentDownload::address(defaults.get()).get()), fallback);
  defaults->setObjectForKey(ZMutableDictionary::create().get(), key.get());
  EXPECT_EQ(textOf(CYAgentDownload::address(defaults.get()).get()), fallback);
}

TEST(NoServersView, TheIconShowsOnlyAboveThreeHundredPoints) {
  BrowserArtworkScope artwork;
  for (double height : {300.0, 301.0, 240.0, 667.0}) {
    SCOPED_TRACE(height);
    ZSmartPtr<CYNoServersView> form = formOfSize(nullptr, 320, height);
    expectLaidOut(form.get(), 320, height);
    if (height <= 300) {
      // The text starts 30 points down before the block is centred.
      const double shift = form->topLabel()->frame().y - 30;
      const double end = form->addButton()->frame().y + 38 - shift;
      EXPECT_EQ(shift, std::floor((height - end) * 0.5) - 15);
    }
  }
}

TEST(NoServersView, TheButtonsLeaveTheirGapsAndTheLinkIsCentred) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYNoServersView> login = formOfSize(nullptr, 375, 667);
  expectLaidOut(login.get(), 375, 667);
  const ZRect loginButton = login->loginButton()->frame();
  EXPECT_EQ(login->middleLabel()->frame().y - (loginButton.y + loginButton.height), 40);

  ZSmartPtr<CYNoServersView> agent = formOfSize(zString("ann@example.com").get(), 375, 667);
  expectLaidOut(agent.get(), 375, 667);
  const ZRect link = agent->loginButton()->frame();
  EXPECT_EQ(agent->middleLabel()->frame().y - (link.y + link.height), 20);
  EXPECT_EQ(link.width, agent->loginButton()->sizeThatFits({}).width + 40);
  EXPECT_EQ(link.height, 48);
  EXPECT_EQ(link.x, (375 - link.width) * 0.5);
}

TEST(NoServersView, TheTextKeepsOutOfTheSafeArea) {
  BrowserArtworkScope artwork;
  UIDriver driver(UIHostSettings::phone());
  const UIEdgeInsets screen{0, 44, 21, 30};
  uisafearea::setInsets(screen);
  const ZRect window = driver.window()->bounds();
  ZSmartPtr<CYNoServersView> form = CYNoServersView::create(nullptr, nullptr);
  form->setFrame(window);
  driver.window()->addSubview(form.get());
  form->layoutIfNeeded();
  expectLaidOut(form.get(), window.width, window.height, screen);
  EXPECT_EQ(form->topLabel()->frame().x, 64);
  // A form in the right-hand part of the window keeps clear of the right
  // inset only.
  form->setFrame({100, 0, window.width - 100, window.height});
  form->layoutIfNeeded();
  expectLaidOut(form.get(), window.width - 100, window.height, {0, 0, 21, 30});
  EXPECT_EQ(form->topLabel()->frame().x, 20);
  form->removeFromSuperview();
  uisafearea::setInsets({});
}

TEST(FormController, FollowsTheLoginAndForwardsTheButtons) {
  BrowserArtworkScope artwork;
  UIDriver driver(UIHostSettings::phone());
  ZSmartPtr<FakeSession> session = zNew<FakeSession>();
  ZSmartPtr<CYFormController> controller = CYFormController::create(session.get());
  ZSmartPtr<Recorder> recorder = zNew<Recorder>();
  controller->setViewDelegate(recorder.get());
  driver.show(controller.get());
  CYNoServersView* form = controller->form();
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->addButton());
  EXPECT_EQ(form->window(), driver.window());
  form->layoutIfNeeded();
  tapControl(form->loginButton());
  tapControl(form->addButton());
  tapControl(form->addButton());
  EXPECT_EQ(recorder->m_logins, 1);
  EXPECT_EQ(recorder->m_adds, 2);

  // The account logs in; the next scanner change brings the agent form in
  // the old one's place.
  session->m_email = zString("ann@example.com");
  const ZRect shownFrame = form->frame();
  controller->updateScanner(nullptr);
  CYNoServersView* agent = controller->form();
  ASSERT_NE(agent, form);
  EXPECT_FALSE(agent->addButton());
  EXPECT_EQ(agent->window(), driver.window());
  EXPECT_TRUE(hasFrame(agent, shownFrame));
  EXPECT_EQ(driver.window()->subviews().size(), 1u);
}

TEST(FormController, WithoutASessionShowsTheLogInForm) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYFormController> controller = CYFormController::create(nullptr);
  controller->view();
  ASSERT_TRUE(controller->form());
  EXPECT_TRUE(controller->form()->addButton());
  controller->updateScanner(nullptr);
  EXPECT_TRUE(controller->form()->addButton());
}

TEST(FormController, TheAgentLinkOnlyShowsTheAlert) {
  BrowserArtworkScope artwork;
  UIDriver driver(UIHostSettings::phone());
  ZSmartPtr<FakeSession> session = zNew<FakeSession>();
  session->m_email = zString("ann@example.com");
  ZSmartPtr<CYFormController> controller = CYFormController::create(session.get());
  ZSmartPtr<Recorder> recorder = zNew<Recorder>();
  controller->setViewDelegate(recorder.get());
  driver.show(controller.get());
  controller->form()->layoutIfNeeded();
  tapControl(controller->form()->loginButton());
  ASSERT_TRUE(driver.runUntil([&] { return driver.alert().has_value(); }));
  const UIDriver::Alert alert = *driver.alert();
  EXPECT_EQ(alert.title, "");
  EXPECT_EQ(alert.message, "Open this link on the computer you're planning to connect to");
  ASSERT_EQ(alert.actions, std::vector<std::string>{"OK"});
  EXPECT_EQ(alert.styles[0], kUIAlertActionStyleDefault);
  EXPECT_TRUE(driver.openedURLs().empty());
  EXPECT_EQ(recorder->m_logins + recorder->m_adds, 0);
  EXPECT_TRUE(driver.tapAlertAction("OK"));
  ASSERT_TRUE(driver.runUntil([&] { return driver.alertsPresented() == 0; }));
  EXPECT_TRUE(driver.openedURLs().empty());
}

TEST(FormController, FreedDelegatesAndPresentersGetNothing) {
  BrowserArtworkScope artwork;
  UIDriver driver(UIHostSettings::phone());
  ZSmartPtr<CYFormController> controller = CYFormController::create(nullptr);
  ZSmartPtr<Recorder> recorder = zNew<Recorder>();
  controller->setViewDelegate(recorder.get());
  driver.show(controller.get());
  CYNoServersView* form = controller->form();
  form->layoutIfNeeded();
  recorder.reset();
  tapControl(form->loginButton());
  tapControl(form->addButton());

  // A form whose controller has gone shows no alert.
  ZSmartPtr<FakeSession> session = zNew<FakeSession>();
  session->m_email = zString("ann@example.com");
  ZSmartPtr<CYFormController> other = CYFormController::create(session.get());
  ZSmartPtr<UIView> agent(other->view());
  other.reset();
  agent->setFrame({0, 0, 320, 480});
  driver.window()->addSubview(agent.get());
  agent->layoutIfNeeded();
  tapControl(zCastBorrowed<CYNoServersView>(agent.get())->loginButton());
  driver.pump();
  EXPECT_EQ(driver.alertsPresented(), 0);
  agent->removeFromSuperview();
}

TEST(NoServersView, BothFormsLookAsTheirGoldens) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYNoServersView> login = formOfSize(nullptr, 320, 480);
  golden::expectViewMatchesGolden(login.get(), "browserviews/empty-list-login");
  ZSmartPtr<CYNoServersView> agent = formOfSize(zString("ann@example.com").get(), 320, 480);
  golden::expectViewMatchesGolden(agent.get(), "browserviews/empty-list-agent");
}

}  // namespace
