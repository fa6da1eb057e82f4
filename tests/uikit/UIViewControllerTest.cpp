// Controllers on the headless host: their life cycle in the toolkit's order,
// presentations and their timing on the virtual clock, navigation, alerts,
// bar buttons and the application object, through the driver.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/UIDriver.h"
#include "tests/uikit/RectCheck.h"

namespace {

ZSmartPtr<ZString> text(const char* value) { return ZString::createWithUTF8String(value); }

using Journal = std::vector<std::string>;

// A controller that writes its life cycle into a journal.
class JournalController final : public UIViewController {
 public:
  static ZSmartPtr<JournalController> create(Journal* journal, std::string name) {
    return ZSmartPtr<JournalController>(new JournalController(journal, std::move(name)));
  }
  void viewDidLoad() override { note("didLoad"); }
  void viewWillAppear(bool animated) override { note(animated ? "willAppear animated" : "willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }

  void done() { note("done tapped"); }
  void cancel(UIBarButtonItem* sender) { note(std::string("cancel tapped by ") + UIDriver::text(sender->title())); }

 private:
  JournalController(Journal* journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  void note(const std::string& what) { m_journal->push_back(m_name + " " + what); }

  Journal* m_journal;
  std::string m_name;
};

UIViewController::Completion noting(Journal* journal, std::string what) {
  return [journal, what] { journal->push_back(what); };
}

class UIControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = JournalController::create(&m_journal, "root");
    m_driver.show(m_root.get());
  }
  // What happened since the last call.
  Journal taken() {
    Journal journal;
    journal.swap(m_journal);
    return journal;
  }

  Journal m_journal;
  UIDriver m_driver;
  ZSmartPtr<JournalController> m_root;
};

TEST_F(UIControllerTest, TheRootLoadsItsViewOnceAndAppearsInTheWindow) {
  EXPECT_EQ(taken(), (Journal{"root didLoad", "root willAppear", "root didAppear"}));
  EXPECT_EQ(m_root->view()->window(), m_driver.window());
  EXPECT_TRUE(m_driver.window()->isKeyWindow());
  EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), m_driver.window());
  EXPECT_TRUE(taken().empty()) << "the view loads once";
}

struct PresentCase {
  const char* name;
  UIModalPresentationStyle style;
  bool animated;
  // Before the transition's end, then at its end.
  Journal during;
  Journal after;
};

class UIPresentOrder : public UIControllerTest, public ::testing::WithParamInterface<PresentCase> {};

TEST_P(UIPresentOrder, GivesTheCallbacksAndTheCompletionInTheToolkitsOrder) {
  const PresentCase& c = GetParam();
  ZSmartPtr<JournalController> sheet = JournalController::create(&m_journal, "sheet");
  sheet->setModalPresentationStyle(c.style);
  taken();
  m_root->presentViewController(sheet.get(), c.animated, noting(&m_journal, "presented"));
  EXPECT_EQ(taken(), c.during);
  m_driver.advance(c.animated ? kUITransitionDuration : 0.01);
  EXPECT_EQ(taken(), c.after);
  EXPECT_EQ(m_root->presentedViewController(), sheet.get());
  EXPECT_EQ(sheet->presentingViewController().get(), m_root.get());

  m_root->dismissViewControllerAnimated(c.animated, noting(&m_journal, "dismissed"));
  m_driver.advance(c.animated ? kUITransitionDuration : 0.01);
  const bool covers = c.style == kUIModalPresentationFullScreen;
  Journal dismissal{"sheet willDisappear"};
  if (covers) dismissal.push_back(c.animated ? "root willAppear animated" : "root willAppear");
  dismissal.push_back("sheet didDisappear");
  if (covers) dismissal.push_back("root didAppear");
  dismissal.push_back("dismissed");
  EXPECT_EQ(taken(), dismissal);
  EXPECT_EQ(m_root->presentedViewController(), nullptr);
  EXPECT_EQ(sheet->viewIfLoaded()->superview(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Styles, UIPresentOrder,
                         ::testing::Values(PresentCase{"FullScreenAnimated",
                                                       kUIModalPresentationFullScreen,
                                                       true,
                                                       {"sheet didLoad", "root willDisappear",
                                                        "sheet willAppear animated"},
                                                       {"root didDisappear", "sheet didAppear", "presented"}},
                                           PresentCase{"FullScreenAtOnce",
                                                       kUIModalPresentationFullScreen,
                                                       false,
                                                       {"sheet didLoad", "root willDisappear", "sheet willAppear"},
                                                       {"root didDisappear", "sheet didAppear", "presented"}},
                                           PresentCase{"FormSheetLeavesThePresenter",
                                                       kUIModalPresentationFormSheet,
                                                       true,
                                                       {"sheet didLoad", "sheet willAppear animated"},
                                                       {"sheet didAppear", "presented"}},
                                           PresentCase{"AutomaticIsASheet",
                                                       kUIModalPresentationAutomatic,
                                                       false,
                                                       {"sheet didLoad", "sheet willAppear"},
                                                       {"sheet didAppear", "presented"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TimingCase {
  const char* name;
  bool animated;
  double tooEarly;
  double due;
};

class UIPresentTiming : public UIControllerTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(UIPresentTiming, CompletionsRunOnTheVirtualClockNeverInsideTheCall) {
  const TimingCase& c = GetParam();
  ZSmartPtr<UIViewController> sheet = UIViewController::create();
  int presented = 0;
  int dismissed = 0;
  m_root->presentViewController(sheet.get(), c.animated, [&presented] { ++presented; });
  EXPECT_EQ(presented, 0) << "not inside present";
  EXPECT_TRUE(sheet->isBeingPresented());
  if (c.tooEarly > 0) {
    m_driver.clock()->advance(c.tooEarly);
    m_driver.pump();
    EXPECT_EQ(presented, 0);
  }
  m_driver.clock()->advance(c.due - c.tooEarly);
  m_driver.pump();
  EXPECT_EQ(presented, 1);
  EXPECT_FALSE(sheet->isBeingPresented());

  sheet->dismissViewControllerAnimated(c.animated, [&dismissed] { ++dismissed; });
  EXPECT_TRUE(sheet->isBeingDismissed());
  EXPECT_EQ(m_root->presentedViewController(), sheet.get()) << "still presented while it goes";
  EXPECT_EQ(dismissed, 0) << "not inside dismiss";
  if (c.tooEarly > 0) {
    m_driver.clock()->advance(c.tooEarly);
    m_driver.pump();
    EXPECT_EQ(dismissed, 0);
  }
  m_driver.clock()->advance(c.due - c.tooEarly);
  m_driver.pump();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(m_root->presentedViewController(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Durations, UIPresentTiming,
                         ::testing::Values(TimingCase{"Animated", true, 0.29, 0.3},
                                           TimingCase{"NotAnimated", false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIControllerTest, PresentingWhileOneIsPresentedFailsWithoutItsCompletion) {
  ZSmartPtr<UIViewController> first = UIViewController::create();
  ZSmartPtr<UIViewController> second = UIViewController::create();
  bool secondRan = false;
  m_root->presentViewController(first.get(), true, nullptr);
  // While the first is still coming, and once it is up.
  m_root->presentViewController(second.get(), false, [&secondRan] { secondRan = true; });
  m_driver.advance(1);
  m_root->presentViewController(second.get(), false, [&secondRan] { secondRan = true; });
  m_driver.advance(1);
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(m_driver.presentedStack(), (std::vector<UIViewController*>{m_root.get(), first.get()}));
  EXPECT_EQ(second->presentingViewController(), nullptr);
  EXPECT_FALSE(second->isViewLoaded());

  // The presented one may present in turn.
  first->presentViewController(second.get(), false, [&secondRan] { secondRan = true; });
  m_driver.advance(0.01);
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(m_driver.presentedStack(), (std::vector<UIViewController*>{m_root.get(), first.get(), second.get()}));
}

TEST_F(UIControllerTest, PresentingFromOutsideAWindowOrAControllerOnScreenFails) {
  ZSmartPtr<UIViewController> loose = UIViewController::create();
  ZSmartPtr<UIViewController> sheet = UIViewController::create();
  bool ran = false;
  loose->presentViewController(sheet.get(), false, [&ran] { ran = true; });
  m_root->presentViewController(m_root.get(), false, [&ran] { ran = true; });
  m_driver.advance(1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(loose->presentedViewController(), nullptr);
  EXPECT_EQ(m_root->presentedViewController(), nullptr);
}

TEST_F(UIControllerTest, ADismissalAskedDuringThePresentationWaitsAndStillCompletes) {
  ZSmartPtr<UIViewController> sheet = UIViewController::create();
  Journal& journal = m_journal;
  m_root->presentViewController(sheet.get(), true, noting(&journal, "presented"));
  m_root->dismissViewControllerAnimated(false, noting(&journal, "dismissed"));
  m_driver.advance(0.1);
  EXPECT_EQ(m_root->presentedViewController(), sheet.get());
  m_driver.advance(0.3);
  EXPECT_EQ(taken(), (Journal{"root didLoad", "root willAppear", "root didAppear", "presented", "dismissed"}));
  EXPECT_EQ(m_root->presentedViewController(), nullptr);
}

TEST_F(UIControllerTest, DismissingWithNothingPresentedStillRunsTheCompletionLater) {
  bool ran = false;
  m_root->dismissViewControllerAnimated(true, [&ran] { ran = true; });
  EXPECT_FALSE(ran);
  m_driver.pump();
  EXPECT_TRUE(ran);
}

TEST_F(UIControllerTest, DismissingAPresenterTakesEverythingAboveIt) {
  ZSmartPtr<JournalController> a = JournalController::create(&m_journal, "a");
  ZSmartPtr<JournalController> b = JournalController::create(&m_journal, "b");
  m_root->presentViewController(a.get(), false, [&] { a->presentViewController(b.get(), false, nullptr); });
  m_driver.advance(0.05);
  ASSERT_EQ(m_driver.presentedStack().size(), 3u);
  taken();
  m_root->dismissViewControllerAnimated(true, noting(&m_journal, "dismissed"));
  m_driver.advance(kUITransitionDuration);
  EXPECT_EQ(taken(), (Journal{"b willDisappear", "a willDisappear", "b didDisappear", "a didDisappear", "dismissed"}));
  EXPECT_EQ(m_driver.presentedStack(), std::vector<UIViewController*>{m_root.get()});
  EXPECT_EQ(b->presentingViewController(), nullptr);
}

TEST_F(UIControllerTest, AChildPresentsThroughItsNavigationController) {
  ZSmartPtr<UIViewController> child = UIViewController::create();
  ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(child.get());
  m_root->presentViewController(navigation.get(), false, nullptr);
  m_driver.advance(0.01);
  ZSmartPtr<UIViewController> sheet = UIViewController::create();
  child->presentViewController(sheet.get(), false, nullptr);
  m_driver.advance(0.01);
  EXPECT_EQ(sheet->presentingViewController().get(), navigation.get());
  EXPECT_EQ(child->navigationController(), navigation.get());
  // Dismissing from the child dismisses what its container presents.
  child->dismissViewControllerAnimated(false, nullptr);
  m_driver.advance(0.01);
  EXPECT_EQ(navigation->presentedViewController(), nullptr);
  EXPECT_EQ(m_root->presentedViewController(), navigation.get());
}

struct SheetFrameCase {
  const char* name;
  UIHostSettings settings;
  UIModalPresentationStyle style;
  ZRect expected;
};

class UISheetFrame : public ::testing::TestWithParam<SheetFrameCase> {};

TEST_P(UISheetFrame, FormSheetsAreCentredOnTheTabletAndFillThePhone) {
  const SheetFrameCase& c = GetParam();
  UIDriver driver(c.settings);
  ZSmartPtr<UIViewController> root = UIViewController::create();
  driver.show(root.get());
  ZSmartPtr<UIViewController> sheet = UIViewController::create();
  sheet->setModalPresentationStyle(c.style);
  root->presentViewController(sheet.get(), false, nullptr);
  driver.advance(0.01);
  EXPECT_TRUE(sameRect(sheet->view()->frame(), c.expected));
}

INSTANTIATE_TEST_SUITE_P(Idioms, UISheetFrame,
                         ::testing::Values(SheetFrameCase{"PadFormSheet", UIHostSettings::pad(),
                                                          kUIModalPresentationFormSheet, ZRect{242, 74, 540, 620}},
                                           SheetFrameCase{"PadFullScreen", UIHostSettings::pad(),
                                                          kUIModalPresentationFullScreen, ZRect{0, 0, 1024, 768}},
                                           SheetFrameCase{"PhoneFormSheet", UIHostSettings::phone(),
                                                          kUIModalPresentationFormSheet, ZRect{0, 0, 390, 844}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIControllerTest, TheTitleNamesTheNavigationItemAndThePresenterIsTheNextResponder) {
  ZSmartPtr<UIViewController> sheet = UIViewController::create();
  sheet->setTitle(text("Office Mac").get());
  EXPECT_EQ(UIDriver::text(sheet->navigationItem()->title()), "Office Mac");
  m_root->presentViewController(sheet.get(), false, nullptr);
  m_driver.advance(0.01);
  EXPECT_EQ(sheet->nextResponder().get(), m_root.get());
  EXPECT_EQ(sheet->view()->nextResponder().get(), sheet.get());
  EXPECT_EQ(m_root->nextResponder().get(), m_driver.window());
  EXPECT_EQ(m_driver.window()->nextResponder().get(), UIApplication::sharedApplication());
}

// Navigation.

struct NavigationCase {
  const char* name;
  bool shown;
  bool animated;
  Journal push;
  Journal pop;
};

class UINavigationOrder : public UIControllerTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(UINavigationOrder, PushAndPopGiveTheCallbacksOnlyOnScreen) {
  const NavigationCase& c = GetParam();
  ZSmartPtr<JournalController> first = JournalController::create(&m_journal, "first");
  ZSmartPtr<JournalController> second = JournalController::create(&m_journal, "second");
  ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(first.get());
  if (c.shown) {
    navigation->setModalPresentationStyle(kUIModalPresentationFormSheet);
    m_root->presentViewController(navigation.get(), false, nullptr);
    m_driver.advance(0.01);
  }
  taken();
  navigation->pushViewController(second.get(), c.animated);
  EXPECT_EQ(navigation->topViewController(), second.get());
  m_driver.advance(kUITransitionDuration);
  EXPECT_EQ(taken(), c.push);
  EXPECT_EQ(second->navigationController(), navigation.get());

  ZSmartPtr<UIViewController> popped = navigation->popViewControllerAnimated(c.animated);
  EXPECT_EQ(popped.get(), second.get());
  m_driver.advance(kUITransitionDuration);
  EXPECT_EQ(taken(), c.pop);
  EXPECT_EQ(second->navigationController(), nullptr);
  EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr) << "the root stays";
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, UINavigationOrder,
    ::testing::Values(
        NavigationCase{"OnScreenAnimated",
                       true,
                       true,
                       {"second didLoad", "first willDisappear", "second willAppear animated", "first didDisappear",
                        "second didAppear"},
                       {"second willDisappear", "first willAppear animated", "second didDisappear", "first didAppear"}},
        NavigationCase{
            "OnScreenAtOnce",
            true,
            false,
            {"second didLoad", "first willDisappear", "second willAppear", "first didDisappear", "second didAppear"},
            {"second willDisappear", "first willAppear", "second didDisappear", "first didAppear"}},
        NavigationCase{"OffScreen", false, true, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIControllerTest, TheTopOfANavigationControllerAppearsWithItAndPopToRootPopsAll) {
  ZSmartPtr<JournalController> first = JournalController::create(&m_journal, "first");
  ZSmartPtr<JournalController> second = JournalController::create(&m_journal, "second");
  ZSmartPtr<JournalController> third = JournalController::create(&m_journal, "third");
  ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(first.get());
  navigation->pushViewController(second.get(), false);
  navigation->pushViewController(third.get(), false);
  navigation->pushViewController(second.get(), false);  // already there: refused
  EXPECT_EQ(navigation->viewControllers().size(), 3u);
  taken();
  m_root->presentViewController(navigation.get(), true, nullptr);
  m_driver.advance(kUITransitionDuration);
  EXPECT_EQ(taken(), (Journal{"third didLoad", "third willAppear animated", "third didAppear"}));

  std::vector<ZSmartPtr<UIViewController>> popped = navigation->popToRootViewControllerAnimated(false);
  m_driver.advance(0.01);
  EXPECT_EQ(popped.size(), 2u);
  EXPECT_EQ(taken(), (Journal{"first didLoad", "third willDisappear", "first willAppear", "third didDisappear",
                              "first didAppear"}));
  EXPECT_EQ(navigation->topViewController(), first.get());

  ZSmartPtr<UINavigationController> nested = UINavigationController::createWithRootViewController(nullptr);
  navigation->pushViewController(nested.get(), false);
  EXPECT_EQ(navigation->viewControllers().size(), 1u) << "a navigation controller is not pushed";
}

TEST_F(UIControllerTest, APushDuringARunningOneFinishesThatFirst) {
  ZSmartPtr<JournalController> first = JournalController::create(&m_journal, "first");
  ZSmartPtr<JournalController> second = JournalController::create(&m_journal, "second");
  ZSmartPtr<JournalController> third = JournalController::create(&m_journal, "third");
  ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(first.get());
  m_root->presentViewController(navigation.get(), false, nullptr);
  m_driver.advance(0.01);
  taken();
  navigation->pushViewController(second.get(), true);
  navigation->pushViewController(third.get(), true);
  m_driver.advance(kUITransitionDuration);
  EXPECT_EQ(taken(), (Journal{"second didLoad", "first willDisappear", "second willAppear animated",
                              "first didDisappear", "second didAppear", "third didLoad", "second willDisappear",
                              "third willAppear animated", "second didDisappear", "third didAppear"}));
}

// Bar buttons.

TEST(UIBarButtonItem, SystemItemsAreTitledAndStyledAsTheSystemDoes) {
  ZSmartPtr<UIViewController> target = UIViewController::create();
  auto done = UIBarButtonItem::createWithSystemItem(
      kUIBarButtonSystemItemDone, UITargetAction::make(target.get(), &UIViewController::loadView, "loadView"));
  auto cancel = UIBarButtonItem::createWithSystemItem(
      kUIBarButtonSystemItemCancel, UITargetAction::make(target.get(), &UIViewController::loadView, "loadView"));
  EXPECT_EQ(UIDriver::text(done->title()), "Done");
  EXPECT_EQ(done->style(), kUIBarButtonItemStyleDone);
  EXPECT_EQ(UIDriver::text(cancel->title()), "Cancel");
  EXPECT_EQ(cancel->style(), kUIBarButtonItemStylePlain);
  EXPECT_EQ(UIBarButtonItem::createWithSystemItem(
                99, UITargetAction::make(target.get(), &UIViewController::loadView, "loadView")),
            nullptr);
}

TEST_F(UIControllerTest, TapBarButtonSendsTheActionOfTheBarOnScreenWhileEnabled) {
  ZSmartPtr<JournalController> editor = JournalController::create(&m_journal, "editor");
  auto done = UIBarButtonItem::createWithSystemItem(
      kUIBarButtonSystemItemDone, UITargetAction::make(editor.get(), &JournalController::done, "done"));
  auto cancel = UIBarButtonItem::createWithSystemItem(
      kUIBarButtonSystemItemCancel, UITargetAction::make(editor.get(), &JournalController::cancel, "cancel:"));
  editor->navigationItem()->setRightBarButtonItem(done.get());
  editor->navigationItem()->setLeftBarButtonItem(cancel.get());
  EXPECT_FALSE(m_driver.tapBarButton("Done")) << "no navigation bar on screen yet";

  ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(editor.get());
  m_root->presentViewController(navigation.get(), true, nullptr);
  EXPECT_FALSE(m_driver.tapBarButton("Done")) << "still coming";
  m_driver.advance(kUITransitionDuration);
  taken();
  EXPECT_TRUE(m_driver.tapBarButton("Done"));
  EXPECT_TRUE(m_driver.tapBarButton("Cancel"));
  EXPECT_FALSE(m_driver.tapBarButton("Save"));
  done->setEnabled(false);
  EXPECT_FALSE(m_driver.tapBarButton("Done"));
  EXPECT_EQ(taken(), (Journal{"editor done tapped", "editor cancel tapped by Cancel"}));
}

// Alerts.

ZSmartPtr<UIAlertController> makeAlert(Journal* journal) {
  ZSmartPtr<UIAlertController> alert = UIAlertController::create(
      text("Office Mac").get(), text("Connecting to 10.0.0.2:5900...").get(), kUIAlertControllerStyleAlert);
  alert->addAction(UIAlertAction::create(text("Cancel").get(), kUIAlertActionStyleCancel, [journal](UIAlertAction* a) {
                     journal->push_back(UIDriver::text(a->title()));
                   }).get());
  alert->addAction(UIAlertAction::create(text("Delete").get(), kUIAlertActionStyleDestructive, nullptr).get());
  return alert;
}

TEST_F(UIControllerTest, TheDriverReadsTheAlertOnceItIsOnScreenAndItLeavesThePresenterUp) {
  ZSmartPtr<UIAlertController> alert = makeAlert(&m_journal);
  taken();
  m_root->presentViewController(alert.get(), true, nullptr);
  EXPECT_FALSE(m_driver.alert()) << "coming";
  EXPECT_FALSE(m_driver.tapAlertAction("Cancel"));
  m_driver.advance(kUITransitionDuration);
  std::optional<UIDriver::Alert> shown = m_driver.alert();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, "Office Mac");
  EXPECT_EQ(shown->message, "Connecting to 10.0.0.2:5900...");
  EXPECT_EQ(shown->actions, (std::vector<std::string>{"Cancel", "Delete"}));
  EXPECT_EQ(shown->styles,
            (std::vector<UIAlertActionStyle>{kUIAlertActionStyleCancel, kUIAlertActionStyleDestructive}));
  EXPECT_TRUE(taken().empty()) << "the presenter neither disappears nor appears";
  EXPECT_TRUE(m_driver.atMostOneAlert());
}

TEST_F(UIControllerTest, ATappedActionsHandlerRunsOnceTheAlertHasGone) {
  ZSmartPtr<UIAlertController> alert = makeAlert(&m_journal);
  ZSmartPtr<UIAlertController> next =
      UIAlertController::create(text("Error").get(), nullptr, kUIAlertControllerStyleAlert);
  UIViewController* root = m_root.get();
  bool nextUp = false;
  alert->addAction(UIAlertAction::create(text("Reconnect").get(), kUIAlertActionStyleDefault, [&](UIAlertAction*) {
                     EXPECT_EQ(root->presentedViewController(), nullptr);
                     root->presentViewController(next.get(), true, [&nextUp] { nextUp = true; });
                   }).get());
  m_root->presentViewController(alert.get(), true, nullptr);
  m_driver.advance(kUITransitionDuration);
  EXPECT_FALSE(m_driver.tapAlertAction("Connect"));
  ASSERT_TRUE(m_driver.tapAlertAction("Reconnect"));
  EXPECT_FALSE(m_driver.tapAlertAction("Cancel")) << "a second tap while the alert goes";
  EXPECT_TRUE(m_driver.atMostOneAlert());
  ASSERT_TRUE(m_driver.runUntil([&] { return nextUp; }));
  EXPECT_EQ(m_driver.alert()->title, "Error");
  EXPECT_EQ(alert->presentingViewController(), nullptr);
}

TEST_F(UIControllerTest, AnAlertTakesOneCancelActionAndRefusesADisabledOne) {
  ZSmartPtr<UIAlertController> alert = makeAlert(&m_journal);
  alert->addAction(UIAlertAction::create(text("Cancel again").get(), kUIAlertActionStyleCancel, nullptr).get());
  EXPECT_EQ(alert->actions().size(), 2u);
  alert->actions()[0]->setEnabled(false);
  m_root->presentViewController(alert.get(), false, nullptr);
  m_driver.advance(0.01);
  EXPECT_FALSE(m_driver.tapAlertAction("Cancel"));
  alert->actions()[0]->setEnabled(true);
  taken();
  EXPECT_TRUE(m_driver.tapAlertAction("Cancel"));
  m_driver.advance(kUITransitionDuration);
  EXPECT_EQ(taken(), Journal{"Cancel"});
  EXPECT_FALSE(m_driver.alert());
}

TEST_F(UIControllerTest, TheAlertCheckCountsAlertsPresentedAboveEachOther) {
  ZSmartPtr<UIAlertController> first = makeAlert(&m_journal);
  ZSmartPtr<UIAlertController> second = makeAlert(&m_journal);
  m_root->presentViewController(first.get(), false, nullptr);
  m_driver.advance(0.01);
  first->presentViewController(second.get(), false, nullptr);
  m_driver.advance(0.01);
  EXPECT_EQ(m_driver.alertsPresented(), 2);
  EXPECT_FALSE(m_driver.atMostOneAlert());
}

// The application.

class AppDelegate final : public UIObject, public MUIApplicationDelegate {
 public:
  static constexpr char kClassName[] = "AppDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<AppDelegate, UIObject, MUIApplicationDelegate>(this, name);
  }
};

TEST_F(UIControllerTest, TheApplicationHoldsItsDelegateWeaklyAndKeepsTheBadge) {
  UIApplication* application = UIApplication::sharedApplication();
  ZSmartPtr<AppDelegate> delegate(new AppDelegate);
  application->setDelegate(delegate.get());
  EXPECT_EQ(application->delegate().get(), static_cast<MUIApplicationDelegate*>(delegate.get()));
  delegate = nullptr;
  EXPECT_EQ(application->delegate(), nullptr);
  application->setApplicationIconBadgeNumber(3);
  EXPECT_EQ(application->applicationIconBadgeNumber(), 3);
  application->setApplicationIconBadgeNumber(0);
  EXPECT_EQ(application->windows().size(), 1u);
}

TEST_F(UIControllerTest, OpenURLHandsTheURLToTheHostAndAnswersLater) {
  std::vector<int> answers;
  ZSmartPtr<ZURL> url = ZURL::createWithString(text("https://example.com/login?next=%2F").get());
  UIApplication::sharedApplication()->openURL(url.get(), [&answers](bool opened) { answers.push_back(opened); });
  ZSmartPtr<ZURL> relative = ZURL::createWithString(text("--help").get());
  UIApplication::sharedApplication()->openURL(relative.get(), [&answers](bool opened) { answers.push_back(opened); });
  EXPECT_TRUE(answers.empty());
  m_driver.pump();
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));
  EXPECT_EQ(m_driver.openedURLs(), std::vector<std::string>{"https://example.com/login?next=%2F"});
}

// The way the connection screens chain their alerts: each new alert first
// dismisses the one up (without animation) and is presented, animated, from
// that completion; the step an alert announces runs once it is on screen.
class AlertChain {
 public:
  AlertChain(UIViewController* presenter, Journal* journal) : m_presenter(presenter), m_journal(journal) {}

  void show(const char* title, int state) {
    hide([this, title, state] {
      m_alert = UIAlertController::create(text(title).get(), nullptr, kUIAlertControllerStyleAlert);
      m_alert->addAction(UIAlertAction::create(text("Cancel").get(), kUIAlertActionStyleCancel, [this](UIAlertAction*) {
                           m_alert = nullptr;
                           m_journal->push_back("cancelled");
                         }).get());
      m_presenter->presentViewController(m_alert.get(), true,
                                         [this, state] { m_journal->push_back("step " + std::to_string(state)); });
    });
  }
  void hide(UIViewController::Completion then) {
    if (!m_alert) {
      then();
      return;
    }
    ZSmartPtr<UIAlertController> shown = std::move(m_alert);
    shown->dismissViewControllerAnimated(false, std::move(then));
  }

 private:
  UIViewController* m_presenter;
  Journal* m_journal;
  ZSmartPtr<UIAlertController> m_alert;
};

TEST_F(UIControllerTest, ChainedAlertsReplaceEachOtherAndAnswerOnlyOnceOnScreen) {
  AlertChain chain(m_root.get(), &m_journal);
  taken();
  chain.show("Connecting", 17);
  // The next state comes while the first alert is still coming.
  m_driver.advance(0.1);
  chain.show("Establishing SSH tunnel...", 18);
  int most = 0;
  ASSERT_TRUE(m_driver.runUntil([&] {
    most = std::max(most, m_driver.alertsPresented());
    return m_driver.alert() && m_driver.alert()->title == "Establishing SSH tunnel...";
  }));
  EXPECT_EQ(most, 1);
  EXPECT_EQ(taken(), (Journal{"step 17", "step 18"}));
  ASSERT_TRUE(m_driver.tapAlertAction("Cancel"));
  ASSERT_TRUE(m_driver.runUntil([&] { return !m_journal.empty(); }));
  EXPECT_EQ(taken(), Journal{"cancelled"});
  EXPECT_EQ(m_driver.presentedStack(), std::vector<UIViewController*>{m_root.get()});
}

// The desktop's opener gets the URL as one argument, never through a shell,
// and its exit status is the answer.
TEST_F(UIControllerTest, TheDesktopOpenerGetsTheURLAsOneArgumentAndAnswersItsStatus) {
  char folder[] = "/tmp/uikit-open-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string bin = folder;
  const std::string script = bin + "/xdg-open";
  {
    FILE* file = fopen(script.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file,
            "#!/bin/sh\nprintf '%%s|%%s\\n' \"$1\" \"$#\" >> '%s/argument'\n[ \"$1\" = 'https://fail.example/' ] && "
            "exit 3\nexit 0\n",
            folder);
    fclose(file);
    chmod(script.c_str(), 0700);
  }
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  UIApplication::sharedApplication()->setURLOpener(nullptr);

  std::vector<int> answers;
  const char* hostile = "https://example.com/?q=$(id>pwned);x=`id>pwned`";
  ZSmartPtr<ZURL> hostileURL = ZURL::createWithString(text(hostile).get());
  ASSERT_TRUE(hostileURL);
  const std::string sent = hostileURL->absoluteString()->utf8String();
  UIApplication::sharedApplication()->openURL(hostileURL.get(), [&answers](bool opened) { answers.push_back(opened); });
  EXPECT_TRUE(m_driver.runUntil([&] { return answers.size() == 1; }, 1, 20));
  UIApplication::sharedApplication()->openURL(ZURL::createWithString(text("https://fail.example/").get()).get(),
                                              [&answers](bool opened) { answers.push_back(opened); });
  EXPECT_TRUE(m_driver.runUntil([&] { return answers.size() == 2; }, 1, 20));
  setenv("PATH", savedPath.c_str(), 1);

  EXPECT_EQ(answers, (std::vector<int>{1, 0}));
  std::ifstream argument(bin + "/argument");
  std::string recorded((std::istreambuf_iterator<char>(argument)), std::istreambuf_iterator<char>());
  EXPECT_EQ(recorded, sent + "|1\nhttps://fail.example/|1\n");
  EXPECT_NE(sent.find("$(id"), std::string::npos) << sent;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(bin + "/pwned"));
  std::filesystem::remove_all(folder);
}

}  // namespace
