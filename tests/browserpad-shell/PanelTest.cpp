// The tablet's left pane over a started server list whose scanners are the
// doubles: its rows, the selection it reports and remembers (pulled back into
// the groups at construction and after every change of them), its editing
// rules through the settings editor, the disclosure indicators of the
// collapsed split view, and a pane that is gone hearing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/browser/CYPanelController.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/CYNetScannerStored.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UINavigationController.h"
#include "tests/browserpad-shell/PadShellWorld.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/ViewGolden.h"

namespace {

using padshell_test::PadWorld;

std::string text(const ZString* value) { return value ? zUTF8(value) : std::string(); }

class SelectionLog final : public UIObject, public MCYPanelControllerDelegate {
 public:
  void panelDidSelectScannerKind(CYPanelController*, int32_t kind, int64_t index) override {
    selections.emplace_back(kind, index);
  }
  std::vector<std::pair<int32_t, int64_t>> selections;
};

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override { PadWorld::forgetSelection(); }

  // The pane for that selection, in its navigation controller on screen.
  CYPanelController* show(UIIndexPath selection) {
    m_panel = CYPanelController::create(m_world.model(), m_world.connector(), selection);
    m_panel->setDelegate(m_log.get());
    m_navigation = UINavigationController::createWithRootViewController(m_panel.get());
    m_world.driver().show(m_navigation.get());
    return m_panel.get();
  }
  UITableView* table() { return m_panel->tableView(); }
  CYScannerCell* cellAt(UIIndexPath path) { return zCastBorrowed<CYScannerCell>(table()->cellForRowAtIndexPath(path)); }
  std::string groupTitle(int64_t row) {
    const ZSmartPtr<CYNetScanner> scanner = m_panel->scannerForIndexPath({1, row});
    return scanner ? text(scanner->title().get()) : std::string("(none)");
  }
  // The settings editor on top of the pane's navigation controller, or null.
  CYSettingsController* editor() { return zCastBorrowed<CYSettingsController>(m_navigation->topViewController()); }

  browser_views_test::BrowserArtworkScope m_artwork;
  PadWorld m_world;
  const ZSmartPtr<SelectionLog> m_log{new SelectionLog};
  ZSmartPtr<CYPanelController> m_panel;
  ZSmartPtr<UINavigationController> m_navigation;
};

TEST_F(PanelTest, ListsTheThreeFixedRowsThenTheGroups) {
  m_world.addGroups({"Office", "Home"});
  show({0, 0});
  ASSERT_EQ(table()->numberOfSections(), 2);
  EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table()->numberOfRowsInSection(1), 3);
  EXPECT_EQ(text(m_panel->titleForHeaderInSection(table(), 1).get()), "Groups");
  EXPECT_EQ(m_panel->titleForHeaderInSection(table(), 0), nullptr);
  const std::vector<std::pair<UIIndexPath, int32_t>> kinds{{{0, 0}, CYScannerCell::kKindCloud},
                                                           {{0, 1}, CYScannerCell::kKindQuickConnect},
                                                           {{0, 2}, CYScannerCell::kKindNearby},
                                                           {{1, 0}, CYScannerCell::kKindGroup},
                                                           {{1, 2}, CYScannerCell::kKindGroup}};
  for (const auto& [path, kind] : kinds) {
    EXPECT_EQ(CYPanelController::scannerKindFromIndexPath(path), kind);
    ASSERT_NE(cellAt(path), nullptr);
    EXPECT_EQ(cellAt(path)->scannerKind(), kind);
  }
  EXPECT_EQ(CYPanelController::scannerKindFromIndexPath({0, 7}), CYScannerCell::kKindGroup);
  EXPECT_EQ(groupTitle(1), "Office");
  EXPECT_EQ(groupTitle(2), "Home");
  EXPECT_EQ(table()->rowHeight(), CYPanelController::kRowHeight);
  // The pane holds what the panel rows stand for.
  EXPECT_EQ(m_panel->scannerForIndexPath({0, 2}), m_world.list()->localScanner());
  EXPECT_EQ(m_panel->scannerForIndexPath({0, 0}), nullptr);
  EXPECT_EQ(m_panel->scannerForIndexPath({0, 1}), nullptr);
  EXPECT_EQ(m_panel->indexPathForScanner(m_world.list()->localScanner().get()), (UIIndexPath{0, 2}));
  const ZSmartPtr<CYNetScannerStored> stranger =
      CYNetScannerStored::create(m_world.list(), zString("elsewhere").get(), zString("x").get());
  EXPECT_FALSE(m_panel->indexPathForScanner(stranger.get()).found());
}

TEST_F(PanelTest, TheBarHasSettingsForTheConnectorAndEdit) {
  show({0, 0});
  UINavigationItem* item = m_panel->navigationItem();
  ASSERT_EQ(item->leftBarButtonItems().size(), 1u);
  EXPECT_EQ(text(item->leftBarButtonItem()->title()), "Settings");
  EXPECT_EQ(item->leftBarButtonItem()->style(), kUIBarButtonItemStyleBordered);
  EXPECT_TRUE(item->leftBarButtonItem()->targetAction().hasTarget(m_world.connector()));
  ASSERT_EQ(item->rightBarButtonItems().size(), 1u);
  EXPECT_EQ(item->rightBarButtonItem()->systemItem(), kUIBarButtonSystemItemEdit);
  ASSERT_TRUE(m_world.driver().tapBarButton("Edit"));
  EXPECT_EQ(m_panel->navigationItem()->rightBarButtonItem()->systemItem(), kUIBarButtonSystemItemDone);
}

TEST_F(PanelTest, ATapReportsTheKindAndIndexAndIsRemembered) {
  m_world.addGroups({"Office", "Home"});
  show({0, 0});
  ASSERT_TRUE(table()->tapRow({1, 2}));
  ASSERT_TRUE(table()->tapRow({0, 2}));
  ASSERT_TRUE(table()->tapRow({0, 1}));
  EXPECT_EQ(m_log->selections, (std::vector<std::pair<int32_t, int64_t>>{{CYScannerCell::kKindGroup, 2},
                                                                         {CYScannerCell::kKindNearby, 0},
                                                                         {CYScannerCell::kKindQuickConnect, 0}}));
  EXPECT_EQ(m_panel->currentIndexPath(), (UIIndexPath{0, 1}));
  EXPECT_EQ(m_panel->currentScanner(), nullptr);
  EXPECT_EQ(CYPanelController::storedSelection(), (UIIndexPath{0, 1}));
  ASSERT_TRUE(table()->tapRow({1, 1}));
  EXPECT_EQ(CYPanelController::storedSelection(), (UIIndexPath{1, 1}));
  EXPECT_EQ(text(m_panel->currentScanner()->title().get()), "Office");
}

// A stored selection names a row that may no longer exist; the pane always
// selects one that does (the last group for one past the groups).
TEST_F(PanelTest, AStoredSelectionIsPulledBackIntoTheRowsAtConstruction) {
  m_world.addGroups({"Office", "Home"});
  const std::vector<std::pair<UIIndexPath, UIIndexPath>> cases{{{1, 2}, {1, 2}}, {{1, 9}, {1, 2}}, {{0, 2}, {0, 2}},
                                                               {{0, 7}, {0, 0}}, {{5, 1}, {0, 0}}, {{-1, 0}, {0, 0}}};
  for (const auto& [stored, expected] : cases) {
    const ZSmartPtr<CYPanelController> panel = CYPanelController::create(m_world.model(), m_world.connector(), stored);
    EXPECT_EQ(panel->currentIndexPath(), expected) << stored.section << "," << stored.row;
    EXPECT_EQ(panel->currentScanner(), panel->scannerForIndexPath(expected));
  }
  show({1, 9});
  EXPECT_EQ(table()->indexPathForSelectedRow(), (UIIndexPath{1, 2}));
  EXPECT_EQ(groupTitle(table()->indexPathForSelectedRow().row), "Home");
}

TEST_F(PanelTest, DeletedGroupsPullTheSelectionBackToTheLastGroup) {
  m_world.addGroups({"Office", "Home", "Lab"});
  show({1, 3});
  m_world.list()->deleteGroup(3);
  m_world.list()->deleteGroup(2);
  m_panel->didUpdateStoredScannerList();
  EXPECT_EQ(m_panel->currentIndexPath(), (UIIndexPath{1, 1}));
  EXPECT_EQ(table()->indexPathForSelectedRow(), (UIIndexPath{1, 1}));
  EXPECT_EQ(table()->numberOfRowsInSection(1), 2);
}

TEST_F(PanelTest, WithOneGroupEditingShowsAddGroupAndNothingMovesOrOpens) {
  show({0, 0});
  ASSERT_EQ(m_world.groupCount(), 1);
  ASSERT_TRUE(m_world.driver().tapBarButton("Edit"));
  EXPECT_TRUE(table()->isEditing());
  ASSERT_EQ(table()->numberOfRowsInSection(1), 2);
  UITableViewCell* add = table()->cellForRowAtIndexPath({1, 1});
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(text(add->textLabel()->text().get()), "Add Group");
  EXPECT_EQ(m_panel->editingStyleForRowAtIndexPath(table(), {1, 1}), UITableViewCellEditingStyle::kInsert);
  EXPECT_EQ(m_panel->editingStyleForRowAtIndexPath(table(), {1, 0}), UITableViewCellEditingStyle::kNone);
  EXPECT_FALSE(m_panel->canMoveRowAtIndexPath(table(), {1, 0}));
  // All Computers has nothing to edit: no accessory and no editor.
  EXPECT_EQ(cellAt({1, 0})->shownAccessoryType(), UITableViewCellAccessoryType::kNone);
  table()->tapRow({1, 0});
  m_world.driver().advance(1);
  EXPECT_EQ(editor(), nullptr);
  // Neither does a tap on the cloud or Quick Connect row.
  for (const UIIndexPath path : {UIIndexPath{0, 0}, UIIndexPath{0, 1}}) {
    table()->tapRow(path);
    m_world.driver().advance(1);
    EXPECT_EQ(editor(), nullptr);
  }
  EXPECT_TRUE(m_log->selections.empty());
  EXPECT_EQ(m_panel->currentIndexPath(), (UIIndexPath{0, 0}));
  ASSERT_TRUE(m_world.driver().tapBarButton("Done"));
  EXPECT_FALSE(table()->isEditing());
  EXPECT_EQ(table()->numberOfRowsInSection(1), 1);
  EXPECT_EQ(table()->indexPathForSelectedRow(), (UIIndexPath{0, 0}));
}

TEST_F(PanelTest, GroupsMoveOnlyAmongThemselvesAndNeverOntoAllComputers) {
  m_world.addGroups({"Office", "Home", "Lab"});
  show({0, 0});
  ASSERT_TRUE(m_world.driver().tapBarButton("Edit"));
  EXPECT_FALSE(m_panel->canMoveRowAtIndexPath(table(), {1, 0}));
  EXPECT_FALSE(m_panel->canMoveRowAtIndexPath(table(), {1, 4}));
  EXPECT_TRUE(m_panel->canMoveRowAtIndexPath(table(), {1, 3}));
  // Onto All Computers, below Add Group or into the first section: it stays.
  for (const UIIndexPath target : {UIIndexPath{1, 0}, UIIndexPath{1, 4}, UIIndexPath{0, 1}}) {
    EXPECT_FALSE(table()->moveRow({1, 3}, target));
    EXPECT_EQ(groupTitle(3), "Lab");
  }
  ASSERT_TRUE(table()->moveRow({1, 3}, {1, 1}));
  EXPECT_EQ(groupTitle(1), "Lab");
  EXPECT_EQ(groupTitle(2), "Office");
  EXPECT_EQ(groupTitle(3), "Home");
}

TEST_F(PanelTest, AGroupIsAddedThroughTheEditorAndStartsScanning) {
  show({0, 0});
  ASSERT_TRUE(m_world.driver().tapBarButton("Edit"));
  ASSERT_TRUE(table()->tapRow({1, 1}));
  m_world.driver().advance(1);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(text(editor()->title()), "New Group");
  EXPECT_FALSE(editor()->showsDeleteButton());
  // Done without a name is refused by the editor; the group stays unmade.
  editor()->done(nullptr);
  m_world.driver().advance(1);
  EXPECT_EQ(m_world.groupCount(), 1);
  ASSERT_TRUE(m_world.driver().alert());
  EXPECT_EQ(m_world.driver().alert()->title, "Error");
  ASSERT_EQ(m_world.driver().alert()->actions.size(), 1u) << m_world.driver().alert()->actions[0];
  ASSERT_TRUE(m_world.driver().tapAlertAction(m_world.driver().alert()->actions[0]));
  m_world.driver().advance(1);
  editor()->settings()->setObjectForKey(zString("Lab").get(), zString(CYNetScanner::kStoredCategoryNameKey).get());
  editor()->done(nullptr);
  m_world.driver().advance(1);
  EXPECT_EQ(editor(), nullptr);
  ASSERT_EQ(m_world.groupCount(), 2);
  EXPECT_FALSE(table()->isEditing());
  EXPECT_EQ(table()->numberOfRowsInSection(1), 2);
  EXPECT_EQ(groupTitle(1), "Lab");
}

TEST_F(PanelTest, AGroupIsDeletedOnlyAfterConfirmation) {
  m_world.addGroups({"Office"});
  show({1, 1});
  ASSERT_TRUE(m_world.driver().tapBarButton("Edit"));
  EXPECT_EQ(cellAt({1, 1})->shownAccessoryType(), UITableViewCellAccessoryType::kDisclosureIndicator);
  ASSERT_TRUE(table()->tapRow({1, 1}));
  m_world.driver().advance(1);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(text(editor()->title()), "Edit Group");
  EXPECT_TRUE(editor()->showsDeleteButton());
  EXPECT_EQ(text(editor()->deleteButtonTitle().get()), "Delete Group");
  m_panel->settingsControllerAskDelete(editor());
  m_world.driver().advance(1);
  const auto alert = m_world.driver().alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "Confirmation");
  EXPECT_EQ(alert->message, "Do you really want to delete group?");
  EXPECT_EQ(alert->actions, (std::vector<std::string>{"Cancel", "Delete"}));
  ASSERT_TRUE(m_world.driver().tapAlertAction("Cancel"));
  m_world.driver().advance(1);
  EXPECT_EQ(m_world.groupCount(), 2);
  m_panel->settingsControllerAskDelete(editor());
  m_world.driver().advance(1);
  ASSERT_TRUE(m_world.driver().tapAlertAction("Delete"));
  m_world.driver().advance(1);
  EXPECT_EQ(m_world.groupCount(), 1);
  EXPECT_EQ(editor(), nullptr);
  // The selection was the deleted group: it is the last one left.
  EXPECT_EQ(m_panel->currentIndexPath(), (UIIndexPath{1, 0}));
}

TEST_F(PanelTest, TheNearbyScannerOpensWithoutADeleteButton) {
  m_world.addGroups({"Office"});
  show({0, 0});
  ASSERT_TRUE(m_world.driver().tapBarButton("Edit"));
  table()->tapRow({0, 2});
  m_world.driver().advance(1);
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(text(editor()->title()), "Edit Scanner");
  EXPECT_FALSE(editor()->showsDeleteButton());
  m_panel->settingsControllerDidCancel(editor());
  m_world.driver().advance(1);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_FALSE(table()->isEditing());
}

TEST_F(PanelTest, CollapsingShowsDisclosureIndicatorsAndExpandingRemovesThem) {
  m_world.addGroups({"Office"});
  show({0, 0});
  const std::vector<UIIndexPath> rows{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
  for (const bool collapsed : {true, false}) {
    m_panel->setIsCollapsed(collapsed);
    EXPECT_EQ(m_panel->isCollapsed(), collapsed);
    for (const UIIndexPath path : rows) {
      ASSERT_NE(cellAt(path), nullptr);
      EXPECT_EQ(cellAt(path)->accessoryType(),
                collapsed ? UITableViewCellAccessoryType::kDisclosureIndicator : UITableViewCellAccessoryType::kNone);
    }
    EXPECT_EQ(table()->indexPathForSelectedRow(), (UIIndexPath{0, 0}));
  }
}

TEST_F(PanelTest, TheCloudRowHasNoStatusWithoutASavedLogin) {
  show({0, 0});
  ASSERT_NE(m_world.list()->cloudScanner(), nullptr);
  EXPECT_EQ(text(m_panel->currentConnStatus().get()), "");
  m_world.list()->cloudScanner()->m_connectionStateCallback.fire();
  EXPECT_EQ(text(cellAt({0, 0})->detailTextLabel()->text().get()), "");
}

TEST_F(PanelTest, APaneThatIsGoneHearsNothing) {
  ASSERT_NE(m_world.list()->cloudScanner(), nullptr);
  const uint64_t before = m_world.list()->cloudScanner()->m_connectionStateCallback.count();
  {
    const ZSmartPtr<CYPanelController> panel = CYPanelController::create(m_world.model(), m_world.connector(), {0, 0});
    EXPECT_EQ(m_world.list()->cloudScanner()->m_connectionStateCallback.count(), before + 1);
  }
  EXPECT_EQ(m_world.list()->cloudScanner()->m_connectionStateCallback.count(), before);
  m_world.list()->cloudScanner()->m_connectionStateCallback.fire();
}

// The icons stand at the left margin, centred in the 60-point rows, each at
// its own file's size.
TEST_F(PanelTest, RowIconsTakeTheirArtworkSizes) {
  m_world.addGroups({"Office"});
  show({0, 0});
  const std::vector<std::pair<UIIndexPath, const char*>> icons{{{0, 0}, "icon_cloud.png"},
                                                               {{0, 1}, "icon_quick_connect.png"},
                                                               {{0, 2}, "icon_nearby.png"},
                                                               {{1, 0}, "icon_allcomputers.png"},
                                                               {{1, 1}, "icon_group.png"}};
  for (const auto& [path, name] : icons) {
    CYScannerCell* cell = cellAt(path);
    ASSERT_NE(cell, nullptr);
    cell->layoutIfNeeded();
    EXPECT_TRUE(browser_views_test::isArtwork(cell->imageView()->image(), name)) << name;
    const ZSize size = browser_views_test::artworkSize(name);
    EXPECT_EQ(cell->frame().height, CYPanelController::kRowHeight);
    EXPECT_EQ(cell->imageView()->frame().width, size.width) << name;
    EXPECT_EQ(cell->imageView()->frame().height, size.height) << name;
    EXPECT_EQ(cell->imageView()->frame().y, std::round((CYPanelController::kRowHeight - size.height) / 2)) << name;
  }
}

TEST_F(PanelTest, ThePaneLooksAsReviewed) {
  m_world.addGroups({"Office", "Home"});
  m_world.storeComputer("c1", "Build box", {"Office"});
  show({1, 1});
  m_panel->view()->setFrame({0, 0, 320, 480});
  m_panel->view()->layoutIfNeeded();
  golden::expectViewMatchesGolden(m_panel->view(), "browserpad-shell/panel");
}

}  // namespace
