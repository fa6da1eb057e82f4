// A seeded random walk over the phone's computer lists: computers stored
// and deleted, searches typed and cleared, rows, pictures and gears tapped,
// pulls, editing, groups added and removed, and the screen turned. After
// every step each list shows one row per computer of its view, or exactly
// one row (the message) when its view is empty, or the empty-list form
// only while nothing is stored and nothing searched. CALYRA_WALK_SEED picks
// another walk; a failure names the seed and the step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "app/browser/CYGroupViewController.h"
#include "app/browser/CYListViewController.h"
#include "tests/browserphone/PhoneWorld.h"
#include "tests/browserviews/BrowserArtwork.h"

namespace phone_test {
namespace {

constexpr int kSteps = 10000;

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
  const ZSmartPtr<RecordingDelegate> delegate = zNew<RecordingDelegate>();
  const ZSmartPtr<CYGroupViewController> groups = CYGroupViewController::create(world.model(), nullptr, nullptr);
  groups->setDelegate(delegate.get());
  const ZSmartPtr<UINavigationController> navigation = UINavigationController::createWithRootViewController(groups.get());
  world.driver().show(navigation.get());
  std::vector<ZSmartPtr<CYListViewController>> lists;
  auto openList = [&](CYNetScanner* scanner) {
    const ZSmartPtr<CYListViewController> list = CYListViewController::create(world.viewOf(scanner), world.model());
    if (!list) return;
    list->setDelegate(delegate.get());
    lists.push_back(list);
  };
  openList(world.group(0));
  openList(world.local());
  openList(world.group(1));
  navigation->pushViewController(lists[0].get(), false);
  world.driver().pump();

  int nextUID = 0;
  std::string searched;
  for (int step = 0; step < kSteps; ++step) {
    CYListViewController* list = lists[static_cast<size_t>(pick(static_cast<int>(lists.size())))].get();
    switch (pick(10)) {
      case 0: {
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
          if (pick(2) == 0) cell->screenClicked();
          else cell->disclosureClicked();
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
        navigation->view()->setFrame({0, 0, width, height});
        navigation->view()->layoutIfNeeded();
        break;
      }
      case 8:
        if (world.list()->groups()->count() < 4) {
          const std::string uid = "G" + std::to_string(nextUID++);
          world.addGroup(uid.c_str(), uid.c_str());
        } else {
          world.list()->deleteGroup(world.list()->groups()->count() - 1);
        }
        groups->updateStoredScannerList();
        break;
      default: world.driver().advance(0.05); break;
    }
    world.driver().pump();
    for (const ZSmartPtr<CYListViewController>& shown : lists) {
      ASSERT_TRUE(rowsMatch(shown.get())) << "seed " << seed << ", step " << step;
    }
    ASSERT_EQ(groups->tableView()->numberOfRowsInSection(0), static_cast<int64_t>(world.list()->groups()->count()))
        << "seed " << seed << ", step " << step;
  }
  delegate->take();
}

}  // namespace
}  // namespace phone_test
