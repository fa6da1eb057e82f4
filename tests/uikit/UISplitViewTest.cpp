// The split view's panes, its collapse and expansion with and without a
// delegate, child controllers of a container, popovers, and the table's
// retargeted moves and editing accessories, on the headless host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIPopoverPresentationController.h"
#include "platform/UIKit/UISplitViewController.h"
#include "platform/UIKit/UITableViewController.h"
#include "tests/support/UIDriver.h"
#include "tests/uikit/RectCheck.h"

namespace {

using Journal = std::vector<std::string>;

class Pane final : public UIViewController {
 public:
  static ZSmartPtr<Pane> create(Journal* journal, std::string name) {
    return ZSmartPtr<Pane>(new Pane(journal, std::move(name)));
  }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }

 private:
  Pane(Journal* journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
  void note(const std::string& what) { m_journal->push_back(m_name + " " + what); }
  Journal* m_journal;
  std::string m_name;
};

// Records what the split view asks; takes care of the collapse when told to.
class SplitDelegate final : public UIObject, public MUISplitViewControllerDelegate {
 public:
  bool collapseSecondaryViewControllerOntoPrimaryViewController(UISplitViewController*, UIViewController* secondary,
                                                                UIViewController*) override {
    ++collapses;
    collapsedSecondary = secondary;
    return handlesCollapse;
  }
  ZSmartPtr<UIViewController> separateSecondaryViewControllerFromPrimaryViewController(UISplitViewController*,
                                                                                       UIViewController*) override {
    ++separations;
    return separateWith;
  }
  bool handlesCollapse = false;
  int collapses = 0;
  int separations = 0;
  UIViewController* collapsedSecondary = nullptr;
  ZSmartPtr<UIViewController> separateWith;
};

class UISplitViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_left = Pane::create(&m_journal, "left");
    m_primary = UINavigationController::createWithRootViewController(m_left.get());
    m_right = Pane::create(&m_journal, "right");
    m_secondary = UINavigationController::createWithRootViewController(m_right.get());
    m_split = UISplitViewController::create();
    m_split->setViewControllers({m_primary, m_secondary});
    m_split->setDelegate(&m_delegate);
  }
  Journal taken() { return std::exchange(m_journal, {}); }

  Journal m_journal;
  UIDriver m_driver;
  const ZSmartPtr<SplitDelegate> m_delegateHeld{new SplitDelegate};
  SplitDelegate& m_delegate = *m_delegateHeld;
  ZSmartPtr<Pane> m_left, m_right;
  ZSmartPtr<UINavigationController> m_primary, m_secondary;
  ZSmartPtr<UISplitViewController> m_split;
};

TEST_F(UISplitViewTest, BothPanesAppearSideBySide) {
  m_driver.show(m_split.get());
  EXPECT_EQ(taken(), (Journal{"left willAppear", "right willAppear", "left didAppear", "right didAppear"}));
  const ZRect bounds = m_split->view()->bounds();
  EXPECT_TRUE(
      sameRect(m_primary->view()->frame(), ZRect{0, 0, UISplitViewController::kPrimaryColumnWidth, bounds.height}));
  EXPECT_TRUE(sameRect(m_secondary->view()->frame(),
                       ZRect{UISplitViewController::kPrimaryColumnWidth, 0,
                             bounds.width - UISplitViewController::kPrimaryColumnWidth, bounds.height}));
  EXPECT_EQ(m_split->viewControllers().size(), 2u);
  EXPECT_EQ(m_secondary->parentViewController(), m_split.get());
}

TEST_F(UISplitViewTest, CollapsingAsUsualPushesTheSecondaryAndExpandingTakesItBack) {
  m_driver.show(m_split.get());
  taken();
  m_split->setCollapsed(true);
  EXPECT_EQ(m_delegate.collapses, 1);
  EXPECT_EQ(m_delegate.collapsedSecondary, m_secondary.get());
  ASSERT_EQ(m_primary->viewControllers().size(), 2u);
  EXPECT_EQ(m_primary->topViewController(), m_secondary.get());
  EXPECT_TRUE(sameRect(m_primary->view()->frame(), m_split->view()->bounds()));
  EXPECT_EQ(m_split->viewControllers().size(), 1u);

  m_split->setCollapsed(false);
  EXPECT_EQ(m_delegate.separations, 1);
  EXPECT_EQ(m_primary->viewControllers().size(), 1u);
  EXPECT_EQ(m_secondary->parentViewController(), m_split.get());
  EXPECT_EQ(m_secondary->appearance(), UIAppearance::appeared);
  EXPECT_EQ(m_primary->view()->frame().width, UISplitViewController::kPrimaryColumnWidth);
}

TEST_F(UISplitViewTest, ADelegateThatTakesTheCollapseLeavesThePrimaryAlone) {
  m_delegate.handlesCollapse = true;
  m_driver.show(m_split.get());
  taken();
  m_split->setCollapsed(true);
  EXPECT_EQ(m_primary->viewControllers().size(), 1u);
  EXPECT_EQ(taken(), (Journal{"right willDisappear", "right didDisappear"}));
  EXPECT_EQ(m_secondary->parentViewController(), nullptr);
  // Pushed by hand while collapsed, then given back by the delegate.
  m_primary->pushViewController(m_secondary.get(), false);
  m_driver.pump();
  EXPECT_EQ(m_primary->topViewController(), m_secondary.get());
  m_delegate.separateWith = m_secondary;
  m_split->setCollapsed(false);
  EXPECT_EQ(m_primary->viewControllers().size(), 1u);
  EXPECT_EQ(m_split->viewControllers().back(), m_secondary.get());
}

TEST_F(UISplitViewTest, OutsideASplitViewANavigationControllerIsNoChild) {
  const ZSmartPtr<UINavigationController> lone =
      UINavigationController::createWithRootViewController(Pane::create(&m_journal, "x").get());
  const ZSmartPtr<UINavigationController> other =
      UINavigationController::createWithRootViewController(Pane::create(&m_journal, "y").get());
  lone->pushViewController(other.get(), false);
  EXPECT_EQ(lone->viewControllers().size(), 1u);
}

TEST(UIContainmentTest, ChildrenAppearWithTheirContainerAndDisappearWhenRemoved) {
  Journal journal;
  UIDriver driver;
  const ZSmartPtr<Pane> parent = Pane::create(&journal, "parent");
  const ZSmartPtr<Pane> child = Pane::create(&journal, "child");
  driver.show(parent.get());
  journal.clear();
  parent->addChildViewController(child.get());
  EXPECT_EQ(journal, (Journal{"child willAppear", "child didAppear"}));
  EXPECT_EQ(child->parentViewController(), parent.get());
  ASSERT_EQ(parent->childViewControllers().size(), 1u);
  // A second container is refused.
  const ZSmartPtr<Pane> other = Pane::create(&journal, "other");
  other->addChildViewController(child.get());
  EXPECT_TRUE(other->childViewControllers().empty());
  journal.clear();
  child->removeFromParentViewController();
  EXPECT_EQ(journal, (Journal{"child willDisappear", "child didDisappear"}));
  EXPECT_EQ(child->parentViewController(), nullptr);
  EXPECT_TRUE(parent->childViewControllers().empty());
}

class PopoverDelegate final : public UIObject, public MUIPopoverPresentationControllerDelegate {
 public:
  void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController*) override { ++dismissals; }
  int dismissals = 0;
};

TEST(UIPopoverTest, APopoverHangsUnderTheBarAtItsSizeAndATapOutsideDismissesIt) {
  Journal journal;
  UIDriver driver;
  const ZSmartPtr<Pane> root = Pane::create(&journal, "root");
  driver.show(root.get());
  const ZSmartPtr<Pane> content = Pane::create(&journal, "content");
  content->setModalPresentationStyle(kUIModalPresentationPopover);
  content->setPreferredContentSize({300, 200});
  const ZSmartPtr<PopoverDelegate> held(new PopoverDelegate);
  PopoverDelegate& delegate = *held;
  UIPopoverPresentationController* popover = content->popoverPresentationController();
  ASSERT_NE(popover, nullptr);
  const ZSmartPtr<UIBarButtonItem> anchor =
      UIBarButtonItem::createWithTitle(zString("View").get(), 0, UITargetAction::none());
  popover->setBarButtonItem(anchor.get());
  popover->setDelegate(&delegate);
  EXPECT_FALSE(popover->dismissByTapOutside());
  root->presentViewController(content.get(), true, nullptr);
  driver.advance(1);
  const ZRect window = driver.window()->bounds();
  EXPECT_TRUE(
      sameRect(content->view()->frame(), ZRect{window.width - UIPopoverPresentationController::kEdgeMargin - 300,
                                               UIPopoverPresentationController::kBarHeight, 300, 200}));
  EXPECT_EQ(root->appearance(), UIAppearance::appeared);
  EXPECT_TRUE(popover->dismissByTapOutside());
  driver.advance(1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(delegate.dismissals, 1);
}

TEST(UIPopoverTest, OnlyThePopoverStyleHasAPopoverController) {
  const ZSmartPtr<UIViewController> sheet = UIViewController::create();
  EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
}

TEST(UIBarItemsTest, SystemItemsAreTitledAndACustomViewSendsNothing) {
  for (auto [item, title] : {std::pair{kUIBarButtonSystemItemEdit, "Edit"}, std::pair{kUIBarButtonSystemItemAdd, "Add"},
                             std::pair{kUIBarButtonSystemItemRefresh, "Refresh"}}) {
    const ZSmartPtr<UIBarButtonItem> button = UIBarButtonItem::createWithSystemItem(item, UITargetAction::none());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(UIDriver::text(button->title()), title);
    EXPECT_EQ(button->systemItem(), item);
  }
  const ZSmartPtr<UIView> field = UIView::create({0, 0, 150, 30});
  const ZSmartPtr<UIBarButtonItem> custom = UIBarButtonItem::createWithCustomView(field.get());
  EXPECT_EQ(custom->customView(), field.get());
  EXPECT_FALSE(custom->sendAction());
}

// A table whose rows 1 and 2 of three may take a dragged row; the rest
// spring back.
class RetargetingTable final : public UITableViewController {
 public:
  static ZSmartPtr<RetargetingTable> create() { return ZSmartPtr<RetargetingTable>(new RetargetingTable); }
  bool responds(MUITableViewDataSource::Optional option) const override {
    return option == MUITableViewDataSource::Optional::moveRow;
  }
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 3; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath) override {
    ZSmartPtr<UITableViewCell> cell = UITableViewCell::create(UITableViewCellStyle::kDefault, "c");
    cell->setAccessoryType(UITableViewCellAccessoryType::kCheckmark);
    cell->setEditingAccessoryType(UITableViewCellAccessoryType::kDisclosureIndicator);
    return cell;
  }
  UIIndexPath targetIndexPathForMoveFromRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath proposed) override {
    return proposed.row >= 1 ? proposed : from;
  }
  void moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) override {
    moves.emplace_back(from.row, to.row);
  }
  std::vector<std::pair<int64_t, int64_t>> moves;

 private:
  RetargetingTable() : UITableViewController(UITableViewStyle::kPlain) {}
};

TEST(UITableRetargetTest, ARetargetedDropSpringsBackAndTheEditingAccessoryShowsWhileEditing) {
  UIDriver driver;
  const ZSmartPtr<RetargetingTable> table = RetargetingTable::create();
  driver.show(table.get());
  UITableViewCell* cell = table->tableView()->cellForRowAtIndexPath({0, 2});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->shownAccessoryType(), UITableViewCellAccessoryType::kCheckmark);
  table->setEditing(true, false);
  EXPECT_EQ(cell->shownAccessoryType(), UITableViewCellAccessoryType::kDisclosureIndicator);
  EXPECT_FALSE(table->tableView()->moveRow({0, 2}, {0, 0}));
  EXPECT_TRUE(table->moves.empty());
  EXPECT_TRUE(table->tableView()->moveRow({0, 2}, {0, 1}));
  EXPECT_EQ(table->moves, (std::vector<std::pair<int64_t, int64_t>>{{2, 1}}));
}

}  // namespace
