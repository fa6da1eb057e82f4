// The phone's root screen over a real server list with scanner doubles: the
// four tabs in order with their titles and pictures, the LAN scan started
// once, View options presented and dismissed, the Computers tab rebuilt
// only when the organise-by-groups option changes, a group list popped when
// its group goes, search reindexing only for stored lists, and a root that
// is gone hearing nothing.

#include <gtest/gtest.h>

#include "app/app-settings-ui/CYAppSettingsController.h"
#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYScannerEditController.h"
#include "app/browser/CYiPhoneController.h"
#include "app/shell/CYQCController.h"
#include "platform/CoreSpotlight/CSSearchableIndex.h"
#include "tests/browserphone/PhoneWorld.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/DispatcherScene.h"

namespace phone_test {
namespace {

using browser_views_test::artworkSize;

// An index that is available and answers every request at once.
class CountingIndex final : public CSSearchableIndex {
 public:
  static constexpr char kClassName[] = "PhoneCountingIndex";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CountingIndex, CSSearchableIndex>(this, name); }
  bool isIndexingAvailable() override { return true; }
  void deleteAllSearchableItems(Completion completion) override { completion(0); }
  void indexSearchableItems(std::vector<CSSearchableItem>, Completion completion) override { completion(0); }
};

const ZClassRegistration<CountingIndex> s_index(CSSearchableIndex::kClassName, 0);

class PhoneShell : public testing::Test {
 protected:
  void SetUp() override { CYAppSettings::appSettings()->setOrganizeByGroups(false); }
  void TearDown() override {
    m_root = nullptr;
    m_world.driver().advance(1);
    CYAppSettings::appSettings()->setOrganizeByGroups(false);
  }
  void show() {
    m_dispatcher = CYDispatcher::create(m_world.list(), m_scene.get());
    m_root = CYiPhoneController::create(m_dispatcher.get(), m_world.model(), m_scene.get());
    m_scene->setMainController(m_root.get());
    m_world.driver().show(m_root.get());
  }
  UINavigationController* tab(size_t index) const {
    return zCastBorrowed<UINavigationController>(m_root->viewControllers()[index].get());
  }
  UIViewController* rootOf(size_t index) const { return tab(index)->viewControllers().front().get(); }

  browser_views_test::BrowserArtworkScope m_artwork;
  PhoneWorld m_world;
  ZSmartPtr<TestScene> m_scene{new TestScene()};
  ZSmartPtr<CYDispatcher> m_dispatcher;
  ZSmartPtr<CYiPhoneController> m_root;
};

struct TabCase {
  size_t index;
  const char* title;
  const char* image;
};

TEST_F(PhoneShell, TheFourTabsComeInOrderWithTheirTitlesAndPictures) {
  show();
  ASSERT_EQ(m_root->viewControllers().size(), 4u);
  for (const TabCase& expected :
       {TabCase{0, "Computers", "icon_ios_stored.png"}, TabCase{1, "Nearby", "icon_ios_nearby.png"},
        TabCase{2, "Connect", "icon_ios_qc.png"}, TabCase{3, nullptr, "icon_ios_settings.png"}}) {
    ASSERT_TRUE(tab(expected.index)) << "tab " << expected.index << " is a navigation controller";
    UITabBarItem* item = tab(expected.index)->tabBarItem();
    if (expected.title) {
      EXPECT_EQ(text(item->title()), expected.title) << expected.index;
    }
    ASSERT_TRUE(item->image()) << expected.index;
    const ZSize size = artworkSize(expected.image);
    EXPECT_EQ(item->image()->size().width, size.width) << expected.image;
    EXPECT_EQ(item->image()->size().height, size.height) << expected.image;
  }
  EXPECT_EQ(rootOf(0), static_cast<UIViewController*>(m_root->singleStored()));
  EXPECT_FALSE(m_root->groupStored());
  EXPECT_EQ(text(m_root->singleStored()->scanner()->uid().get()), "__allServers__");
  EXPECT_EQ(text(rootOf(0)->navigationItem()->leftBarButtonItem()->title()), "View");
  EXPECT_EQ(rootOf(1), static_cast<UIViewController*>(m_root->nearby()));
  EXPECT_EQ(text(m_root->nearby()->title()), "Nearby Computers");
  EXPECT_EQ(text(rootOf(1)->navigationItem()->leftBarButtonItem()->title()), "View");
  EXPECT_TRUE(rootOf(1)->navigationItem()->rightBarButtonItems().empty());
  EXPECT_TRUE(zCastBorrowed<CYQCController>(rootOf(2)));
  EXPECT_TRUE(zCastBorrowed<CYAppSettingsController>(rootOf(3)));
  EXPECT_EQ(m_root->singleStored()->delegate().get(),
            static_cast<MCYContainerControllerDelegate*>(m_root->connector()));
  EXPECT_EQ(m_root->nearby()->delegate().get(), static_cast<MCYContainerControllerDelegate*>(m_root->connector()));
}

TEST_F(PhoneShell, TheLANScanStartsOnceWhenTheRootIsMade) {
  ASSERT_EQ(m_world.local()->starts(), 0);
  show();
  EXPECT_EQ(m_world.local()->starts(), 1);
}

TEST_F(PhoneShell, EitherViewButtonPresentsItsOptionsAndDoneDismissesThem) {
  show();
  for (size_t index : {0u, 1u}) {
    ASSERT_TRUE(rootOf(index)->navigationItem()->leftBarButtonItem()->sendAction());
    m_world.driver().advance(1);
    auto* presented = zCastBorrowed<UINavigationController>(m_root->presentedViewController());
    ASSERT_TRUE(presented);
    auto* options = zCastBorrowed<CYScannerEditController>(presented->topViewController());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->viewSection(), index == 0 ? 0 : -1);
    ASSERT_TRUE(m_world.driver().tapBarButton("Done"));
    m_world.driver().advance(1);
    EXPECT_FALSE(m_root->presentedViewController());
  }
}

TEST_F(PhoneShell, TheOptionRebuildsOnlyTheComputersTabAndARepeatChangesNothing) {
  show();
  const std::vector<ZSmartPtr<UIViewController>> before = m_root->viewControllers();
  m_root->setSelectedIndex(1);
  CYAppSettings::appSettings()->setOrganizeByGroups(true);
  ASSERT_TRUE(m_root->groupStored());
  EXPECT_FALSE(m_root->singleStored());
  EXPECT_EQ(rootOf(0), static_cast<UIViewController*>(m_root->groupStored()));
  EXPECT_NE(m_root->viewControllers()[0].get(), before[0].get());
  for (size_t index : {1u, 2u, 3u}) EXPECT_EQ(m_root->viewControllers()[index].get(), before[index].get()) << index;
  EXPECT_EQ(m_root->selectedIndex(), 1);

  UIViewController* groupsTab = m_root->viewControllers()[0].get();
  CYAppSettings::appSettings()->setOrganizeByGroups(true);
  EXPECT_EQ(m_root->viewControllers()[0].get(), groupsTab) << "a repeated notification leaves the tab";

  CYAppSettings::appSettings()->setOrganizeByGroups(false);
  ASSERT_TRUE(m_root->singleStored());
  EXPECT_FALSE(m_root->groupStored());
  EXPECT_EQ(text(m_root->singleStored()->scanner()->uid().get()), "__allServers__");
}

TEST_F(PhoneShell, AGroupsListIsPoppedWhenItsGroupGoes) {
  CYAppSettings::appSettings()->setOrganizeByGroups(true);
  m_world.addGroup("WORK", "Work");
  show();
  ASSERT_TRUE(m_root->groupStored());
  ASSERT_TRUE(m_root->groupStored()->tableView()->tapRow({0, 1}));
  m_world.driver().advance(1);
  auto* list = zCastBorrowed<CYListViewController>(m_root->storedNavigation()->topViewController());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->delegate().get(), static_cast<MCYContainerControllerDelegate*>(m_root->connector()));
  m_world.list()->deleteGroup(1);
  m_world.driver().advance(1);
  EXPECT_EQ(m_root->storedNavigation()->topViewController(), static_cast<UIViewController*>(m_root->groupStored()));
  EXPECT_EQ(m_root->groupStored()->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(PhoneShell, OnlyAChangeOfAStoredListAsksForAReindex) {
  show();
  ASSERT_TRUE(m_root->spotlight());
  m_world.driver().advance(5);
  ASSERT_FALSE(m_root->spotlight()->needsIndexing());
  m_world.model()->m_viewUpdated.fire(m_world.model(), m_world.viewOf(m_world.local()));
  EXPECT_FALSE(m_root->spotlight()->needsIndexing()) << "the Nearby list is not indexed";
  m_world.store("DESK", "desk", "127.0.0.2");
  EXPECT_TRUE(m_root->spotlight()->needsIndexing());
  m_world.driver().advance(5);
  EXPECT_FALSE(m_root->spotlight()->needsIndexing()) << "the requests were coalesced into one run";
}

TEST_F(PhoneShell, ARootThatIsGoneHearsNothing) {
  show();
  m_world.driver().window()->setRootViewController(nullptr);
  m_scene->setMainController(nullptr);
  m_root = nullptr;
  m_world.driver().advance(1);
  m_world.model()->m_scannerListUpdated.fire(m_world.model());
  m_world.model()->m_viewUpdated.fire(m_world.model(), m_world.viewOf(m_world.group(0)));
  CYAppSettings::appSettings()->setOrganizeByGroups(true);
  EXPECT_EQ(m_world.model()->m_scannerListUpdated.count(), 0u);
  EXPECT_EQ(m_world.model()->m_viewUpdated.count(), 0u);
}

}  // namespace
}  // namespace phone_test
