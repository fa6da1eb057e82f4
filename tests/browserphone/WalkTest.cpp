// A seeded random walk over the phone's shell: computers stored and
// deleted, searches typed and cleared, rows, pictures and gears tapped,
// pulls, editing, groups added, removed and opened, tabs chosen, the
// organise-by-groups option switched and the screen turned. After
// every step each list shows one row per computer of its view, or exactly
// one row (the message) when its view is empty, or the empty-list form
// only while nothing is stored and nothing searched. CALYRA_WALK_SEED picks
// another walk; a failure names the seed and the step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYGroupViewController.h"
#include "app/browser/CYListViewController.h"
#include "app/browser/CYiPhoneController.h"
#include "tests/browserphone/PhoneWorld.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/DispatcherScene.h"

namespace phone_test {
namespace {

constexpr int kSteps = 10000;
constexpr uint64_t kMostComputers = 30;

uint32_t walkSeed() {
  const char* value = std::getenv("CALYRA_WALK_SEED");
  return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : 77u;
}

::testing::AssertionResult rowsMatch(CYListViewController* list) {
  const uint64_t servers = list->scannerView()->servers()->count();
  if (list->serverCount() != servers)
    return ::testing::AssertionFailure() << "the screen copied " << list->serverCount() << " of " << servers;
  if (list->noServersView()) {
    if (servers != 0) return ::testing::AssertionFailure() << "the form stands in for " << servers << " computers";
    if (list->navigationItem()->searchController())
      return ::testing::AssertionFailure() << "the form shows with a search field";
    return ::testing::AssertionSuccess();
  }
  const int64_t rows = list->tableView()->numberOfRowsInSection(0);
  const int64_t expected = servers > 0 ? static_cast<int64_t>(servers) : 1;
  if (rows != expected) return ::testing::AssertionFailure() << rows << " rows for " << servers << " computers";
  return ::testing::AssertionSuccess();
}

TEST(PhoneWalk, TenThousandStepsKeepEveryListsRowsEqualToItsComputers) {
  browser_views_test::BrowserArtworkScope artwork;
  PhoneWorld world;
  const uint32_t seed = walkSeed();
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };

  world.addGroup("WORK", "Work");
  CYAppSettings::appSettings()->setOrganizeByGroups(false);
  const ZSmartPtr<TestScene> scene(new TestScene());
  const ZSmartPtr<CYDispatcher> dispatcher = CYDispatcher::create(world.list(), scene.get());
  const ZSmartPtr<CYiPhoneController> root = CYiPhoneController::create(dispatcher.get(), world.model(), scene.get());
  scene->setMainController(root.get());
  world.driver().show(root.get());
  const ZSmartPtr<RecordingDelegate> delegate = zNew<RecordingDelegate>();
  // A group's list of its own beside the shell's.
  const ZSmartPtr<CYListViewController> work =
      CYListViewController::create(world.viewOf(world.group(1)), world.model());
  // The lists on show now: the shell's stored list (or the group list on top
  // of the groups screen), its Nearby list and the group's.
  auto shownLists = [&] {
    std::vector<CYListViewController*> lists{root->nearby(), work.get()};
    if (CYListViewController* single = root->singleStored()) lists.push_back(single);
    if (auto* top = zCastBorrowed<CYListViewController>(root->storedNavigation()->topViewController()))
      if (top != root->singleStored()) lists.push_back(top);
    // Taps are recorded rather than connected, so no session makes the walk
    // depend on a peer's timing.
    for (CYListViewController* list : lists) list->setDelegate(delegate.get());
    return lists;
  };

  int nextUID = 0;
  std::string searched;
  for (int step = 0; step < kSteps; ++step) {
    const std::vector<CYListViewController*> lists = shownLists();
    CYListViewController* list = lists[static_cast<size_t>(pick(static_cast<int>(lists.size())))];
    switch (pick(12)) {
      case 0: {
        // Kept to a few dozen computers, so every step costs about the same.
        if (world.list()->serverCount() >= kMostComputers) {
          const ZSmartPtr<ZMutableArray> stored = world.list()->servers();
          world.list()->deleteServer(stored->objectAtIndexAs<CYCommonSettings>(0)->serverUid().get());
          break;
        }
        const std::string uid = "C" + std::to_string(nextUID++);
        const std::string address = "127.0.0." + std::to_string(2 + pick(200));
        std::vector<std::string> in;
        if (pick(2) == 0 && world.group(1)) in.push_back(text(world.group(1)->uid().get()));
        world.store(uid.c_str(), ("pc" + std::to_string(pick(50))).c_str(), address.c_str(), in);
        break;
      }
      case 1:
        if (list->serverCount() > 0) list->tableView()->swipeDelete({0, pick(static_cast<int>(list->serverCount()))});
        break;
      case 2: {
        searched = pick(3) == 0 ? std::string() : std::string(1, static_cast<char>('0' + pick(10)));
        list->searchTextDidChange(zString(searched).get());
        break;
      }
      case 3:
        list->tableView()->tapRow({0, pick(static_cast<int>(list->tableView()->numberOfRowsInSection(0)) + 1)});
        break;
      case 4:
        if (auto* cell = zCastBorrowed<CYServerListCell>(list->tableView()->cellForRowAtIndexPath({0, 0}))) {
          if (pick(2) == 0)
            cell->screenClicked();
          else
            cell->disclosureClicked();
        }
        break;
      case 5:
        if (UIRefreshControl* control = list->tableView()->refreshControl()) control->pull();
        break;
      case 6: list->tableView()->setEditing(pick(2) == 0); break;
      case 7: {
        const ZRect bounds = world.driver().window()->bounds();
        const double width = pick(2) == 0 ? bounds.width : bounds.height;
        const double height = width == bounds.width ? bounds.height : bounds.width;
        root->view()->setFrame({0, 0, width, height});
        root->view()->layoutIfNeeded();
        break;
      }
      case 8:
        if (world.list()->groups()->count() < 4) {
          const std::string uid = "G" + std::to_string(nextUID++);
          world.addGroup(uid.c_str(), uid.c_str());
        } else {
          world.list()->deleteGroup(world.list()->groups()->count() - 1);
        }
        break;
      case 9: root->setSelectedIndex(pick(4)); break;
      case 10:
        if (pick(4) == 0) {
          CYAppSettings::appSettings()->setOrganizeByGroups(!CYAppSettings::appSettings()->organizeByGroups());
        } else if (CYGroupViewController* groups = root->groupStored()) {
          groups->tableView()->tapRow({0, pick(static_cast<int>(world.list()->groups()->count()))});
        } else {
          root->storedNavigation()->popToRootViewControllerAnimated(false);
        }
        break;
      default: world.driver().advance(0.05); break;
    }
    world.driver().pump();
    for (CYListViewController* shown : shownLists()) {
      ASSERT_TRUE(rowsMatch(shown)) << "seed " << seed << ", step " << step;
    }
    // A groups screen reads its rows when it first appears.
    CYGroupViewController* groups = root->groupStored();
    if (groups && groups->appearance() == UIAppearance::appeared) {
      ASSERT_EQ(groups->tableView()->numberOfRowsInSection(0), static_cast<int64_t>(world.list()->groups()->count()))
          << "seed " << seed << ", step " << step;
    }
    ASSERT_EQ(root->groupStored() != nullptr, CYAppSettings::appSettings()->organizeByGroups())
        << "seed " << seed << ", step " << step;
  }
  delegate->take();
  world.driver().advance(1);
  CYAppSettings::appSettings()->setOrganizeByGroups(false);
}

}  // namespace
}  // namespace phone_test
