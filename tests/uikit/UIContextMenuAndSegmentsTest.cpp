// The long-press context menu of a view and of a table's rows, and the
// segmented control: what each reports and when it reports nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIContextMenuInteraction.h"
#include "platform/UIKit/UISegmentedControl.h"
#include "tests/support/UIDriver.h"

namespace {

ZSmartPtr<ZString> str(const char* text) { return ZString::createWithUTF8String(text); }

ZSmartPtr<UIMenu> menuWith(const char* title, std::vector<std::string>* chosen) {
  return UIMenu::create(
      nullptr, 0,
      {UIMenu::create(nullptr, kUIMenuOptionsDisplayInline,
                      {UIAction::create(str(title).get(), [chosen, title](UIAction*) { chosen->push_back(title); })})});
}

class MenuSource final : public UIObject,
                         public MUIContextMenuInteractionDelegate,
                         public MUITableViewDataSource,
                         public MUITableViewDelegate,
                         public MUITableViewContextMenuDelegate {
 public:
  static constexpr char kClassName[] = "MenuSource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<MenuSource, UIObject, MUIContextMenuInteractionDelegate, MUITableViewDataSource,
                      MUITableViewDelegate, MUITableViewContextMenuDelegate>(this, name);
  }

  ZSmartPtr<UIContextMenuConfiguration> contextMenuInteractionConfigurationForMenuAtLocation(UIContextMenuInteraction*,
                                                                                             ZPoint location) override {
    asked.push_back(location);
    if (!gives) return nullptr;
    return UIContextMenuConfiguration::create([this] { return menuWith("Open", &chosen); });
  }
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 3; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath) override {
    return UITableViewCell::create(UITableViewCellStyle::kDefault, "cell");
  }
  ZSmartPtr<UIContextMenuConfiguration> contextMenuConfigurationForRowAtIndexPath(UITableView*, UIIndexPath path,
                                                                                  ZPoint) override {
    rows.push_back(path.row);
    if (path.row == 2) return nullptr;
    return UIContextMenuConfiguration::create([this] { return menuWith("Edit", &chosen); });
  }

  std::vector<ZPoint> asked;
  std::vector<int64_t> rows;
  std::vector<std::string> chosen;
  bool gives = true;
};

class ContextMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    UIContextMenuPresentation::dismiss();
    m_driver.window()->makeKeyAndVisible();
    m_view = UIView::create({100, 100, 80, 60});
    m_driver.window()->addSubview(m_view.get());
    m_interaction->attachToView(m_view.get());
  }
  void TearDown() override { UIContextMenuPresentation::dismiss(); }

  UIDriver m_driver;
  ZSmartPtr<MenuSource> m_source{new MenuSource};
  ZSmartPtr<UIView> m_view;
  ZSmartPtr<UIContextMenuInteraction> m_interaction = UIContextMenuInteraction::create(m_source.get());
};

TEST_F(ContextMenus, ALongPressShowsTheDelegatesMenuForThePointAndChoosingRunsTheAction) {
  m_driver.longPress({130, 120}, 0.6);
  ASSERT_EQ(m_source->asked.size(), 1u);
  EXPECT_EQ(m_source->asked[0].x, 30);
  EXPECT_EQ(m_source->asked[0].y, 20);
  ASSERT_TRUE(UIContextMenuPresentation::presentedMenu());
  EXPECT_FALSE(UIContextMenuPresentation::chooseAction(str("Delete").get()));
  EXPECT_TRUE(UIContextMenuPresentation::chooseAction(str("Open").get()));
  EXPECT_EQ(m_source->chosen, std::vector<std::string>{"Open"});
  EXPECT_FALSE(UIContextMenuPresentation::presentedMenu());
}

TEST_F(ContextMenus, ATapOrADelegateWithoutAConfigurationShowsNothing) {
  m_driver.tap({{130, 120}});
  EXPECT_TRUE(m_source->asked.empty());
  m_source->gives = false;
  m_driver.longPress({130, 120}, 0.6);
  EXPECT_EQ(m_source->asked.size(), 1u);
  EXPECT_FALSE(UIContextMenuPresentation::presentedMenu());
}

TEST_F(ContextMenus, ADetachedOrOrphanedInteractionAsksNobody) {
  m_interaction->attachToView(nullptr);
  m_driver.longPress({130, 120}, 0.6);
  m_interaction->attachToView(m_view.get());
  m_source.reset();
  m_driver.longPress({130, 120}, 0.6);
  EXPECT_FALSE(UIContextMenuPresentation::presentedMenu());
}

TEST_F(ContextMenus, ATableRowAsksTheTablesDelegateAndARowWithoutAMenuOrOutOfRangeGivesNone) {
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 300}, UITableViewStyle::kPlain);
  table->setDataSource(m_source.get());
  table->setDelegate(m_source.get());
  table->reloadData();
  EXPECT_TRUE(UITableViewContextMenus::longPressRow(table.get(), {0, 1}));
  EXPECT_TRUE(UIContextMenuPresentation::chooseAction(str("Edit").get()));
  EXPECT_FALSE(UITableViewContextMenus::longPressRow(table.get(), {0, 2}));
  EXPECT_FALSE(UITableViewContextMenus::longPressRow(table.get(), {0, 3}));
  EXPECT_FALSE(UITableViewContextMenus::longPressRow(table.get(), {1, 0}));
  EXPECT_EQ(m_source->rows, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(m_source->chosen, std::vector<std::string>{"Edit"});
}

class SegmentWatcher final : public UIObject {
 public:
  static constexpr char kClassName[] = "SegmentWatcher";
  ZClassName className() const override { return kClassName; }
  void changed(UISegmentedControl* control) { reports.push_back(control->selectedSegmentIndex()); }
  std::vector<int64_t> reports;
};

TEST(UISegmentedControl, ATapOnAnotherSegmentSelectsAndReportsItOnceAndCodeReportsNothing) {
  ZSmartPtr<UISegmentedControl> control = UISegmentedControl::create({str("List"), str("Grid")});
  ZSmartPtr<SegmentWatcher> watcher{new SegmentWatcher};
  control->addTarget(watcher.get(), &SegmentWatcher::changed, "segmentedAction:", kUIControlEventValueChanged);
  EXPECT_EQ(control->numberOfSegments(), 2);
  EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControl::kNoSegment);
  const ZRect frame = control->frame();
  EXPECT_EQ(frame.height, UISegmentedControl::kHeight);
  ASSERT_GT(frame.width, 0);
  control->setSelectedSegmentIndex(0);
  const ZPoint second{frame.width * 3 / 4, frame.height / 2};
  ASSERT_TRUE(control->touchBegan(second));
  control->touchEnded(second);
  // The selected segment again: nothing changes.
  ASSERT_TRUE(control->touchBegan(second));
  control->touchEnded(second);
  EXPECT_EQ(watcher->reports, std::vector<int64_t>{1});
  control->setSelectedSegmentIndex(7);
  EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControl::kNoSegment);
  EXPECT_STREQ(control->titleForSegmentAtIndex(1)->utf8String(), "Grid");
  EXPECT_FALSE(control->titleForSegmentAtIndex(2));
}

}  // namespace
