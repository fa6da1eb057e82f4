// The View options screen and the groups screen: the sections of either
// options screen, the sort checkmark and the lists' order, the switches
// storing their settings, and the groups' editing (add, edit, delete with
// its confirmation, reorder below All Computers).

#include <gtest/gtest.h>

#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYGroupViewController.h"
#include "app/browser/CYListViewController.h"
#include "app/browser/CYScannerCell.h"
#include "app/browser/CYScannerEditController.h"
#include "app/discovery/CYNetScannerLocal.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "platform/UIKit/UITextField.h"
#include "tests/browserphone/PhoneWorld.h"

namespace phone_test {
namespace {

std::vector<std::string> headers(UITableView* table) {
  std::vector<std::string> titles;
  for (int64_t section = 0; section < table->numberOfSections(); ++section) {
    UILabel* label = table->headerLabelForSection(section);
    titles.push_back(label ? text(label->text().get()) : std::string());
  }
  return titles;
}

std::vector<std::string> groupNames(CYServerList* list) {
  std::vector<std::string> names;
  const ZSmartPtr<ZMutableArray> groups = list->groups();
  for (uint64_t i = 0; i < groups->count(); ++i)
    names.push_back(text(groups->objectAtIndexAs<CYNetScanner>(i)->title().get()));
  return names;
}

TEST(ViewOptions, ComputersHasViewAndSortAndNearbyHasSortAndScanner) {
  PhoneWorld world;
  const ZSmartPtr<CYScannerEditController> computers = CYScannerEditController::create(world.model(), 0);
  world.driver().show(computers.get());
  EXPECT_EQ(text(computers->title()), "Computers");
  EXPECT_EQ(headers(computers->tableView()), (std::vector<std::string>{"View", "Sort Mode"}));
  EXPECT_EQ(computers->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_EQ(computers->tableView()->numberOfRowsInSection(1), 3);
  auto* view = zCastBorrowed<CYSwitchCell>(computers->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(view);
  EXPECT_EQ(text(view->textLabel()->text().get()), "Organize by groups");

  const ZSmartPtr<CYScannerEditController> nearby = CYScannerEditController::create(world.model(), 1);
  world.driver().show(nearby.get());
  EXPECT_EQ(text(nearby->title()), "Nearby");
  EXPECT_EQ(headers(nearby->tableView()), (std::vector<std::string>{"Sort Mode", "Scanner"}));
  auto* lan = zCastBorrowed<CYSwitchCell>(nearby->tableView()->cellForRowAtIndexPath({1, 0}));
  ASSERT_TRUE(lan);
  EXPECT_EQ(text(lan->textLabel()->text().get()), "Use LAN scanner");
}

struct SortCase {
  int32_t group;
  int64_t row;
};

class ViewOptionsSort : public testing::TestWithParam<SortCase> {};

TEST_P(ViewOptionsSort, ChoosingASortRowMovesTheCheckmarkAtOnceAndResortsTheLists) {
  PhoneWorld world;
  world.store("B", "beta", "127.0.0.2");
  world.store("A", "alpha", "127.0.0.9");
  CYAppSettings::appSettings()->setServerListSortMode(0);
  world.model()->setSortMode(0, false);
  const ZSmartPtr<CYScannerEditController> options = CYScannerEditController::create(world.model(), GetParam().group);
  world.driver().show(options.get());
  UITableView* table = options->tableView();
  const int64_t section = options->sortSection();
  ASSERT_TRUE(table->tapRow({section, GetParam().row}));
  for (int64_t row = 0; row < 3; ++row) {
    EXPECT_EQ(table->cellForRowAtIndexPath({section, row})->accessoryType() == UITableViewCellAccessoryType::kCheckmark,
              row == GetParam().row)
        << "row " << row;
  }
  EXPECT_EQ(text(table->cellForRowAtIndexPath({section, 2})->textLabel()->text().get()), "Online status");
  EXPECT_EQ(CYAppSettings::appSettings()->serverListSortMode(), GetParam().row);
  EXPECT_EQ(world.model()->sortMode(), GetParam().row);
  const ZSmartPtr<ZMutableArray> servers = world.viewOf(world.group(0))->servers();
  ASSERT_EQ(servers->count(), 2u);
  EXPECT_EQ(text(servers->objectAtIndexAs<CYCommonSettings>(0)->name().get()), GetParam().row == 1 ? "beta" : "alpha");
  CYAppSettings::appSettings()->setServerListSortMode(0);
}

INSTANTIATE_TEST_SUITE_P(BothScreens, ViewOptionsSort,
                         testing::Values(SortCase{0, 1}, SortCase{0, 0}, SortCase{1, 1}, SortCase{1, 2}));

TEST(ViewOptions, ATapOnASwitchRowSortsNothing) {
  PhoneWorld world;
  CYAppSettings::appSettings()->setServerListSortMode(2);
  world.model()->setSortMode(2, false);
  for (int32_t group : {0, 1}) {
    const ZSmartPtr<CYScannerEditController> options = CYScannerEditController::create(world.model(), group);
    world.driver().show(options.get());
    const int64_t switchSection = group == 0 ? options->viewSection() : options->lanSection();
    options->didSelectRowAtIndexPath(options->tableView(), {switchSection, 0});
    EXPECT_EQ(CYAppSettings::appSettings()->serverListSortMode(), 2) << "group " << group;
    EXPECT_EQ(world.model()->sortMode(), 2) << "group " << group;
  }
  CYAppSettings::appSettings()->setServerListSortMode(0);
}

TEST(ViewOptions, TheSwitchesStoreTheirSettings) {
  PhoneWorld world;
  CYAppSettings::appSettings()->setOrganizeByGroups(false);
  const ZSmartPtr<CYScannerEditController> computers = CYScannerEditController::create(world.model(), 0);
  world.driver().show(computers.get());
  auto* view = zCastBorrowed<CYSwitchCell>(computers->tableView()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->theSwitch()->isOn());
  view->theSwitch()->setOn(true);
  view->theSwitch()->sendActionsForControlEvents(kUIControlEventValueChanged);
  EXPECT_TRUE(CYAppSettings::appSettings()->organizeByGroups());
  CYAppSettings::appSettings()->setOrganizeByGroups(false);

  const ZSmartPtr<CYScannerEditController> nearby = CYScannerEditController::create(world.model(), 1);
  world.driver().show(nearby.get());
  auto* lan = zCastBorrowed<CYSwitchCell>(nearby->tableView()->cellForRowAtIndexPath({1, 0}));
  ASSERT_TRUE(lan);
  const ZSmartPtr<ZString> key = zString(CYNetScannerLocal::kUnifiedUseLANKey);
  EXPECT_TRUE(lan->theSwitch()->isOn()) << "the LAN scan is on by default";
  lan->theSwitch()->setOn(false);
  lan->theSwitch()->sendActionsForControlEvents(kUIControlEventValueChanged);
  EXPECT_FALSE(world.local()->boolForKey(key.get()));
  EXPECT_FALSE(world.local()->canRefresh()) << "the refreshed scanner no longer sweeps";
}

// The groups screen in a navigation controller on screen.
struct Groups {
  explicit Groups(PhoneWorld& world) : world(world) {
    screen = CYGroupViewController::create(world.model(), nullptr, nullptr);
    screen->setDelegate(delegate.get());
    navigation = UINavigationController::createWithRootViewController(screen.get());
    world.driver().show(navigation.get());
  }
  UITableView* table() const { return screen->tableView(); }
  CYSettingsController* editor() const { return zCastBorrowed<CYSettingsController>(navigation->topViewController()); }
  // Edit, then the row: the form that opened, or null.
  CYSettingsController* openEditor(int64_t row) {
    if (!world.driver().tapBarButton("Edit") || !table()->tapRow({0, row})) return nullptr;
    world.driver().advance(1);
    return editor();
  }

  PhoneWorld& world;
  ZSmartPtr<RecordingDelegate> delegate = zNew<RecordingDelegate>();
  ZSmartPtr<CYGroupViewController> screen;
  ZSmartPtr<UINavigationController> navigation;
};

TEST(GroupsScreen, ARowOpensItsGroupsListWithTheScreensDelegate) {
  PhoneWorld world;
  world.addGroup("WORK", "Work");
  world.store("DESK", "desk", "127.0.0.2", {"WORK"});
  Groups groups(world);
  EXPECT_EQ(text(groups.screen->title()), "Groups");
  ASSERT_EQ(groups.table()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(groups.table()->rectForRowAtIndexPath({0, 0}).height, CYGroupViewController::kRowHeight);
  auto* cell = zCastBorrowed<CYScannerCell>(groups.table()->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->scannerKind(), CYScannerCell::kKindGroup);
  EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::kDisclosureIndicator);
  ASSERT_TRUE(groups.table()->tapRow({0, 1}));
  world.driver().advance(1);
  auto* list = zCastBorrowed<CYListViewController>(groups.navigation->topViewController());
  ASSERT_TRUE(list);
  EXPECT_EQ(text(list->scanner()->uid().get()), "WORK");
  ASSERT_TRUE(list->tableView()->tapRow({0, 0}));
  EXPECT_EQ(groups.delegate->take(), (std::vector<std::string>{"screen desk"}));
}

TEST(GroupsScreen, EditingAddsTheAddRowAndAllComputersIsNeitherEditableNorMovable) {
  PhoneWorld world;
  world.addGroup("WORK", "Work");
  world.addGroup("HOME", "Home");
  Groups groups(world);
  ASSERT_TRUE(world.driver().tapBarButton("Edit"));
  ASSERT_EQ(groups.table()->numberOfRowsInSection(0), 4);
  UITableViewCell* add = groups.table()->cellForRowAtIndexPath({0, 3});
  EXPECT_EQ(text(add->textLabel()->text().get()), "Add Group");
  EXPECT_EQ(groups.screen->editingStyleForRowAtIndexPath(groups.table(), {0, 3}), UITableViewCellEditingStyle::kInsert);
  EXPECT_EQ(groups.screen->editingStyleForRowAtIndexPath(groups.table(), {0, 1}), UITableViewCellEditingStyle::kNone);
  EXPECT_EQ(groups.table()->cellForRowAtIndexPath({0, 0})->accessoryType(), UITableViewCellAccessoryType::kNone);
  EXPECT_EQ(groups.table()->cellForRowAtIndexPath({0, 1})->accessoryType(),
            UITableViewCellAccessoryType::kDisclosureIndicator);
  groups.table()->tapRow({0, 0});
  world.driver().advance(1);
  EXPECT_EQ(groups.navigation->topViewController(), groups.screen.get()) << "All Computers opens nothing";

  EXPECT_FALSE(groups.table()->moveRow({0, 0}, {0, 2})) << "All Computers cannot move";
  EXPECT_FALSE(groups.table()->moveRow({0, 2}, {0, 0})) << "nothing goes above it";
  EXPECT_FALSE(groups.table()->moveRow({0, 1}, {0, 3})) << "nor onto the add row";
  EXPECT_EQ(groupNames(world.list()), (std::vector<std::string>{"All Computers", "Work", "Home"}));
  ASSERT_TRUE(groups.table()->moveRow({0, 2}, {0, 1}));
  EXPECT_EQ(groupNames(world.list()), (std::vector<std::string>{"All Computers", "Home", "Work"}));

  ASSERT_TRUE(world.driver().tapBarButton("Done"));
  EXPECT_EQ(groups.table()->numberOfRowsInSection(0), 3);
  EXPECT_TRUE(world.driver().tapBarButton("Edit")) << "Edit is back";
}

TEST(GroupsScreen, AnAddedGroupIsAppliedAndStartsScanning) {
  PhoneWorld world;
  Groups groups(world);
  CYSettingsController* editor = groups.openEditor(1);
  ASSERT_TRUE(editor);
  EXPECT_EQ(text(editor->title()), "New Group");
  auto* field = zCastBorrowed<UITextField>(editor->responderField());
  ASSERT_TRUE(field) << "the name field takes the keyboard";
  EXPECT_TRUE(field->isFirstResponder());
  field->insertTextUTF8("Lab");
  ASSERT_TRUE(world.driver().tapBarButton("Done"));
  world.driver().advance(1);
  EXPECT_EQ(groups.navigation->topViewController(), groups.screen.get());
  ASSERT_EQ(groupNames(world.list()), (std::vector<std::string>{"All Computers", "Lab"}));
  auto* lab = zCastBorrowed<PhoneStoredScanner>(world.group(1));
  ASSERT_TRUE(lab);
  EXPECT_EQ(lab->starts(), 1);
  EXPECT_EQ(groups.table()->numberOfRowsInSection(0), 3);
}

TEST(GroupsScreen, DeletingAGroupAsksFirstAndCancelKeepsItAndTheForm) {
  PhoneWorld world;
  world.addGroup("WORK", "Work");
  Groups groups(world);
  CYSettingsController* editor = groups.openEditor(1);
  ASSERT_TRUE(editor);
  EXPECT_EQ(text(editor->title()), "Edit Group");
  EXPECT_TRUE(editor->showsDeleteButton());
  EXPECT_EQ(text(editor->deleteButtonTitle().get()), "Delete Group");
  groups.screen->settingsControllerAskDelete(editor);
  world.driver().advance(1);
  ASSERT_TRUE(world.driver().alert());
  EXPECT_EQ(world.driver().alert()->title, "Confirmation");
  EXPECT_EQ(world.driver().alert()->message, "Do you really want to delete group?");
  ASSERT_TRUE(world.driver().tapAlertAction("Cancel"));
  world.driver().advance(1);
  EXPECT_EQ(groupNames(world.list()), (std::vector<std::string>{"All Computers", "Work"}));
  EXPECT_EQ(groups.editor(), editor) << "the form stays open";

  groups.screen->settingsControllerAskDelete(editor);
  world.driver().advance(1);
  ASSERT_TRUE(world.driver().tapAlertAction("Delete"));
  world.driver().advance(1);
  EXPECT_EQ(groupNames(world.list()), (std::vector<std::string>{"All Computers"}));
  EXPECT_EQ(groups.navigation->topViewController(), groups.screen.get());
}

TEST(GroupsScreen, WithoutACloudListItIsTitledGroups) {
  PhoneWorld world(false);
  world.saveCloudLogin();
  Groups groups(world);
  EXPECT_EQ(text(groups.screen->title()), "Groups");
}

TEST(GroupsScreen, AScreenThatIsGoneHearsNothing) {
  PhoneWorld world;
  { const ZSmartPtr<CYGroupViewController> screen = CYGroupViewController::create(world.model(), nullptr, nullptr); }
  world.model()->m_viewUpdated.fire(world.model(), world.viewOf(world.group(0)));
  world.cloud()->setStatus(CYNetScannerInet::kStatusLoggingIn);
  world.store("DESK", "desk", "127.0.0.2");
  EXPECT_EQ(world.model()->m_viewUpdated.count(), 0u);
  EXPECT_EQ(world.cloud()->m_connectionStateCallback.count(), 0u);
}

}  // namespace
}  // namespace phone_test
