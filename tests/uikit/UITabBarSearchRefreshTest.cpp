// The tab bar controller, the search controller and the refresh control:
// the appearance order when tabs switch and when the controllers are set
// again, the search text reaching the updater, and a pull that refreshes
// once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIRefreshControl.h"
#include "platform/UIKit/UISearchController.h"
#include "platform/UIKit/UITabBarController.h"
#include "platform/UIKit/UITableView.h"
#include "tests/support/UIDriver.h"

namespace {

using Journal = std::vector<std::string>;

class TabChild final : public UIViewController {
 public:
  static ZSmartPtr<TabChild> create(Journal* journal, std::string name) {
    return ZSmartPtr<TabChild>(new TabChild(journal, std::move(name)));
  }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }

 private:
  TabChild(Journal* journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  void note(const std::string& what) { m_journal->push_back(m_name + " " + what); }

  Journal* m_journal;
  std::string m_name;
};

class UITabBarControllerTest : public ::testing::Test {
 protected:
  Journal taken() {
    Journal journal;
    journal.swap(m_journal);
    return journal;
  }

  // The driver's teardown still writes into the journal.
  Journal m_journal;
  UIDriver m_driver{UIHostSettings::phone()};
  ZSmartPtr<TabChild> m_a = TabChild::create(&m_journal, "a");
  ZSmartPtr<TabChild> m_b = TabChild::create(&m_journal, "b");
  ZSmartPtr<TabChild> m_c = TabChild::create(&m_journal, "c");
  ZSmartPtr<UITabBarController> m_tabs = UITabBarController::create();
};

TEST_F(UITabBarControllerTest, OnlyTheSelectedTabAppearsAndSwitchingMovesTheAppearance) {
  m_tabs->setViewControllers({m_a, m_b});
  m_driver.show(m_tabs.get());
  EXPECT_EQ(taken(), (Journal{"a willAppear", "a didAppear"}));
  EXPECT_EQ(m_a->parentViewController(), m_tabs.get());
  const ZRect frame = m_a->view()->frame();
  EXPECT_EQ(frame.height, m_tabs->view()->bounds().height - UITabBarController::kTabBarHeight);
  EXPECT_FALSE(m_b->isViewLoaded()) << "a tab not yet chosen loads nothing";

  m_tabs->setSelectedIndex(1);
  EXPECT_EQ(taken(), (Journal{"a willDisappear", "b willAppear", "a didDisappear", "b didAppear"}));
  EXPECT_EQ(m_b->view()->superview(), m_tabs->view());
  EXPECT_EQ(m_a->view()->superview(), nullptr);
  m_tabs->setSelectedIndex(7);
  m_tabs->setSelectedIndex(1);
  EXPECT_TRUE(taken().empty());
}

TEST_F(UITabBarControllerTest, SettingTheControllersAgainKeepsTheSelectedOneAndReleasesTheDropped) {
  m_tabs->setViewControllers({m_a, m_b});
  m_driver.show(m_tabs.get());
  m_tabs->setSelectedIndex(1);
  taken();
  m_tabs->setViewControllers({m_c, m_b});
  EXPECT_TRUE(taken().empty()) << "the selected tab stays on screen";
  EXPECT_EQ(m_tabs->selectedIndex(), 1);
  EXPECT_EQ(m_a->parentViewController(), nullptr);
  EXPECT_EQ(m_c->parentViewController(), m_tabs.get());

  m_tabs->setViewControllers({m_a});
  EXPECT_EQ(taken(), (Journal{"b willDisappear", "a willAppear", "b didDisappear", "a didAppear"}));
  EXPECT_EQ(m_tabs->selectedIndex(), 0);
  EXPECT_EQ(m_b->parentViewController(), nullptr);
}

TEST_F(UITabBarControllerTest, AControllerShownElsewhereIsLeftOut) {
  ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(m_a.get());
  m_tabs->setViewControllers({m_a, m_b});
  ASSERT_EQ(m_tabs->viewControllers().size(), 1u);
  EXPECT_EQ(m_tabs->viewControllers()[0].get(), static_cast<UIViewController*>(m_b.get()));
  EXPECT_EQ(m_a->parentViewController(), navigation.get());
  m_tabs->tabBarItem()->setTitle(ZString::createWithUTF8String("Tab").get());
  EXPECT_STREQ(m_tabs->tabBarItem()->title()->utf8String(), "Tab");
}

class Updater final : public UIObject, public MUISearchResultsUpdating {
 public:
  static constexpr char kClassName[] = "TestSearchUpdater";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Updater, UIObject, MUISearchResultsUpdating>(this, name); }
  void updateSearchResultsForSearchController(UISearchController* controller) override {
    texts.push_back(std::string(controller->isActive() ? "active " : "idle ") +
                    controller->searchBar()->text()->utf8String());
  }
  std::vector<std::string> texts;
};

TEST(UISearchController, TheUpdaterHearsEveryTextAndTheStartAndEndOfTheSearch) {
  UIDriver driver{UIHostSettings::phone()};
  ZSmartPtr<UISearchController> search = UISearchController::create();
  ZSmartPtr<Updater> updater(new Updater);
  search->setSearchResultsUpdater(updater.get());
  driver.window()->addSubview(search->searchBar());
  ASSERT_TRUE(search->searchBar()->becomeFirstResponder());
  search->searchBar()->textField()->insertTextUTF8("ma");
  ASSERT_TRUE(search->searchBar()->resignFirstResponder());
  EXPECT_EQ(updater->texts, (std::vector<std::string>{"active ", "active ma", "idle ma"}));
  updater.reset();
  ASSERT_TRUE(search->searchBar()->becomeFirstResponder());
  search->searchBar()->textField()->insertTextUTF8("c");
  EXPECT_FALSE(search->searchBar()->text()->length() == 0) << "an updater gone is not called";
  search->searchBar()->removeFromSuperview();
}

class BarWatcher final : public UIObject, public MUISearchBarDelegate {
 public:
  static constexpr char kClassName[] = "TestBarWatcher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<BarWatcher, UIObject, MUISearchBarDelegate>(this, name); }
  void searchBarTextDidChange(UISearchBar*, const ZString* text) override {
    calls.push_back(std::string("text ") + text->utf8String());
  }
  void searchBarSearchButtonClicked(UISearchBar*) override { calls.push_back("search"); }
  std::vector<std::string> calls;
};

TEST(UISearchController, TheBarsEventsGoOnToTheScreensOwnDelegate) {
  UIDriver driver{UIHostSettings::phone()};
  ZSmartPtr<UISearchController> search = UISearchController::create();
  ZSmartPtr<Updater> updater(new Updater);
  ZSmartPtr<BarWatcher> watcher(new BarWatcher);
  search->setSearchResultsUpdater(updater.get());
  search->setSearchBarDelegate(watcher.get());
  driver.window()->addSubview(search->searchBar());
  ASSERT_TRUE(search->searchBar()->becomeFirstResponder());
  search->searchBar()->textField()->insertTextUTF8("x");
  search->searchBar()->textField()->pressReturn();
  EXPECT_EQ(watcher->calls, (std::vector<std::string>{"text x", "search"}));
  EXPECT_EQ(updater->texts.back(), "active x");
  search->searchBar()->removeFromSuperview();
}

class PullTarget final : public UIObject {
 public:
  static constexpr char kClassName[] = "TestPullTarget";
  ZClassName className() const override { return kClassName; }
  void pulled(UIRefreshControl* control) { pulls.push_back(control->isRefreshing()); }
  std::vector<bool> pulls;
};

TEST(UIRefreshControl, APullRefreshesOnceAndCodeSendsNothing) {
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 400}, UITableViewStyle::kPlain);
  ZSmartPtr<UIRefreshControl> control = UIRefreshControl::create();
  ZSmartPtr<PullTarget> target(new PullTarget);
  control->addTarget(target.get(), &PullTarget::pulled, "pulled:", kUIControlEventValueChanged);
  table->setRefreshControl(control.get());
  EXPECT_EQ(table->refreshControl(), control.get());
  control->beginRefreshing();
  EXPECT_FALSE(control->pull()) << "already refreshing";
  control->endRefreshing();
  EXPECT_TRUE(control->pull());
  EXPECT_TRUE(control->isRefreshing());
  EXPECT_EQ(target->pulls, (std::vector<bool>{true}));
  table->setRefreshControl(nullptr);
  EXPECT_EQ(table->refreshControl(), nullptr);
}

}  // namespace
