// A seeded random walk over the tablet shell, as a restless person would
// use it: rows tapped, filters typed, the split view collapsed and expanded,
// the view mode switched, computers and groups added and deleted and scans
// played. After every step the panel lists the groups, the right pane shows
// the model's current view for the panel's selection, and a list shows one
// row a computer, or one message row when there is none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/browser/CYiPadController.h"
#include "app/browser/CYiPadListController.h"
#include "foundation/ZStringUTF8.h"
#include "tests/browserpad-shell/PadShellWorld.h"
#include "tests/browserviews/BrowserArtwork.h"

namespace {

using padshell_test::PadWorld;

constexpr int kSteps = 10000;

class ShellWalk {
 public:
  explicit ShellWalk(uint32_t seed) : m_random(seed) {
    m_world.addGroups({"G1", "G2"});
    m_root = CYiPadController::create(m_world.dispatcher(), m_world.model(), m_world.scene());
    m_world.driver().show(m_root.get());
  }

  void step() {
    switch (pick(9)) {
      case 0: tapRow(); break;
      case 1: filter(); break;
      case 2: toggleCollapse(); break;
      case 3: switchMode(); break;
      case 4: addComputer(); break;
      case 5: deleteComputer(); break;
      case 6: changeGroups(); break;
      case 7: scan(); break;
      default: goBack(); break;
    }
    m_world.driver().pump();
  }

  ::testing::AssertionResult holds() {
    CYPanelController* panel = m_root->panelController();
    const int64_t groups = m_world.groupCount();
    if (panel->tableView()->numberOfRowsInSection(1) != groups)
      return ::testing::AssertionFailure()
             << "the panel lists " << panel->tableView()->numberOfRowsInSection(1) << " groups of " << groups;
    CYiPadContainerController* right = m_root->rightController();
    const UIIndexPath path = panel->currentIndexPath();
    if (path.section == 1 && path.row >= groups) return ::testing::AssertionFailure() << "selection past the groups";
    const ZSmartPtr<CYNetScanner> scanner = right->scannerByKind(right->scannerKind(), right->scannerIndex());
    if (right->scannerView() != m_world.model()->viewForScanner(scanner.get()).get())
      return ::testing::AssertionFailure() << "the right pane shows a stale view";
    auto* list = zCastBorrowed<CYiPadListController>(right->childController());
    if (!list) return ::testing::AssertionSuccess();
    const ZSmartPtr<ZMutableArray> servers = right->scannerView()->servers();
    const int64_t count = servers ? static_cast<int64_t>(servers->count()) : 0;
    const int64_t rows = list->tableView()->numberOfRowsInSection(0);
    if (rows != (count == 0 ? 1 : count))
      return ::testing::AssertionFailure() << rows << " rows for " << count << " computers";
    return ::testing::AssertionSuccess();
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

  void tapRow() {
    CYPanelController* panel = m_root->panelController();
    const int64_t section = pick(2);
    const int64_t rows = panel->tableView()->numberOfRowsInSection(section);
    if (rows > 0) panel->tableView()->tapRow({section, pick(static_cast<int>(rows))});
    if (m_root->isCollapsed()) m_world.driver().advance(0.35);
  }
  void filter() {
    static const char* const kTexts[] = {"", "c", "box 1", "zz", " C2 "};
    CYiPadContainerController* right = m_root->rightController();
    right->searchBarTextDidChange(right->searchBar(), zString(kTexts[pick(5)]).get());
  }
  void toggleCollapse() {
    m_root->setCollapsed(!m_root->isCollapsed());
    m_world.driver().advance(0.35);
  }
  void switchMode() { m_root->rightController()->optsControllerModeChanged(nullptr, pick(2) == 0); }
  void addComputer() {
    const std::string uid = "c" + std::to_string(m_next++);
    std::vector<std::string> groups;
    if (pick(2) == 0) groups.push_back(pick(2) == 0 ? "G1" : "G2");
    m_world.storeComputer(uid, "box " + uid, groups);
    m_uids.push_back(uid);
  }
  void deleteComputer() {
    if (m_uids.empty()) return;
    const size_t index = static_cast<size_t>(pick(static_cast<int>(m_uids.size())));
    m_world.deleteComputer(m_uids[index]);
    m_uids.erase(m_uids.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void changeGroups() {
    if (m_world.groupCount() > 1 && pick(2) == 0)
      m_world.list()->deleteGroup(static_cast<uint64_t>(1 + pick(static_cast<int>(m_world.groupCount() - 1))));
    else if (m_world.groupCount() < 6)
      m_world.addGroups({"G" + std::to_string(m_next++)});
  }
  void scan() {
    const ZSmartPtr<CYNetScanner> nearby = m_world.list()->localScanner();
    if (pick(2) == 0)
      test_doubles::ScanScript::playStarted(nearby.get());
    else
      test_doubles::ScanScript::playFinished(nearby.get());
  }
  void goBack() {
    if (m_root->panelNavigation()->viewControllers().size() > 1) {
      m_root->panelNavigation()->popViewControllerAnimated(false);
      m_world.driver().pump();
    }
  }

  browser_views_test::BrowserArtworkScope m_artwork;
  PadWorld m_world;
  ZSmartPtr<CYiPadController> m_root;
  std::mt19937 m_random;
  std::vector<std::string> m_uids;
  int m_next = 0;
};

TEST(ShellWalkTest, TenThousandStepsKeepThePanesTrue) {
  PadWorld::forgetSelection();
  if (const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings()) settings->setViewMode(0);
  ShellWalk walk(77);
  for (int step = 0; step < kSteps; ++step) {
    walk.step();
    ASSERT_TRUE(walk.holds()) << "after step " << step;
  }
}

}  // namespace
