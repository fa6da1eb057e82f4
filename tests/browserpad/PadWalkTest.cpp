// A seeded walk of 10⁴ random steps over the tablet's list and grid: storing,
// deleting, searching, sorting, scan events, taps and long presses, and
// switching between list and grid and between scanners, the container
// forwarding the model's events as it will. After each step a screen shows
// one row or tile per computer of its snapshot, or one message when there
// are none, and, once told of a change, the snapshot is the view's list.

#include <gtest/gtest.h>

#include <random>

#include "app/browser/CYGridController.h"
#include "app/browser/CYiPadListController.h"
#include "tests/browserpad/PadFixture.h"

namespace browser_pad_test {
namespace {

class PadWalk : public PadFixture {
 protected:
  // The screen shown, either kind, and what the container tells it.
  void show(bool grid, const ZSmartPtr<CYNetScannerView>& view) {
    m_shownList = nullptr;
    m_shownGrid = nullptr;
    if (grid) {
      ZSmartPtr<CYGridController> grid =
          CYGridController::create(view.get(), m_dispatcher.get(), nullptr, m_container.get());
      m_shownGrid = grid.get();
      m_screen.reset(grid.get());
    } else {
      ZSmartPtr<CYiPadListController> list =
          CYiPadListController::create(view.get(), m_model.get(), nullptr, m_container.get());
      m_shownList = list.get();
      m_screen.reset(list.get());
    }
    zCastBorrowed<MCYiPadDetailController>(m_screen.get())->setDelegate(m_connector.get());
    m_driver.show(m_screen.get());
    m_screen->view()->layoutIfNeeded();
    m_scanner = view->scanner();
  }
  MCYiPadDetailController* detail() { return zCastBorrowed<MCYiPadDetailController>(m_screen.get()); }
  const ZArray* snapshot() { return m_shownList ? m_shownList->servers() : m_shownGrid->servers(); }
  int64_t shownCount() {
    return m_shownList ? m_shownList->tableView()->numberOfRowsInSection(0)
                       : m_shownGrid->cyGridViewNumberOfCellsInSection(m_shownGrid->gridView(), 0);
  }
  ZSmartPtr<CYNetScannerView> liveView() { return m_model->viewForScanner(m_scanner.get()); }

  // What the container does with the list model's events.
  void attachForwarding() {
    m_model->m_viewUpdated.addSelector(this, [this](CYServerListView*, CYNetScannerView* view) {
      if (m_screen && view) detail()->updateScanner(view->scanner().get());
    });
    m_model->m_scannerListUpdated.addSelector(this, [this](CYServerListView*) {
      if (m_screen && m_scanner) detail()->updateScanner(m_scanner.get());
    });
  }
  void detachForwarding() {
    m_model->m_viewUpdated.removeTarget(this);
    m_model->m_scannerListUpdated.removeTarget(this);
  }

  ZSmartPtr<UIViewController> m_screen;
  CYiPadListController* m_shownList = nullptr;
  CYGridController* m_shownGrid = nullptr;
  ZSmartPtr<CYNetScanner> m_scanner;
};

TEST_F(PadWalk, TenThousandRandomStepsKeepEveryScreenShowingItsSnapshot) {
  applyGroups({"G1", "G2"});
  attachForwarding();
  std::mt19937 random(20261228);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> names = {"alpha", "Beta", "gamma", "lab", "Office", "studio"};
  const std::vector<std::string> searches = {"", "a", "LAB", "zz", " office "};
  show(false, viewOf(kAll));
  for (int step = 0; step < 10000; ++step) {
    SCOPED_TRACE(step);
    switch (pick(12)) {
      case 0: {
        const int n = pick(6);
        std::vector<std::string> groups;
        if (pick(2)) groups.push_back("G1");
        if (pick(2)) groups.push_back("G2");
        store("S" + std::to_string(n), names[static_cast<size_t>(n)], names[static_cast<size_t>(pick(6))] + ".lan",
              groups);
        break;
      }
      case 1:
        if (m_shownList) m_shownList->tableView()->swipeDelete({0, pick(4)});
        break;
      case 2: m_model->setSearchText(str(searches[static_cast<size_t>(pick(5))]).get()); break;
      case 3: m_model->setSortMode(pick(3), pick(2) == 1); break;
      case 4: detail()->startScanning(m_scanner.get()); break;
      case 5: detail()->stopScanning(m_scanner.get()); break;
      case 6:
        if (m_shownList) m_shownList->tableView()->tapRow({0, pick(4)});
        break;
      case 7:
        if (m_shownList) {
          UITableViewContextMenus::longPressRow(m_shownList->tableView(), {0, pick(4)});
        } else if (auto* cell =
                       zCastBorrowed<CYGridCell>(m_shownGrid->gridView()->cellForRowAtIndexPath({0, pick(4)}))) {
          cell->previewClicked();
          cell->disclosureClicked();
          cell->menuInteraction()->presentMenuAtLocation({10, 10});
        }
        break;
      case 8: {
        const int which = pick(4);
        ZSmartPtr<CYNetScannerView> view = which == 0   ? viewOf(kAll)
                                           : which == 1 ? viewOf("G1")
                                           : which == 2 ? viewOf("G2")
                                                        : localView();
        show(pick(2) == 1, view);
        break;
      }
      case 9: {
        ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str(names[static_cast<size_t>(pick(6))] + ".lan").get(),
                                                          str(names[static_cast<size_t>(pick(6))] + ".lan").get());
        info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), 5900);
        m_list->scanResultsReceived(m_list->localScanner().get(),
                                    pick(3) ? ZArray::createWithObject(info.get()).get() : ZArray::create().get());
        break;
      }
      case 10:
        if (CYRefreshView* header = m_shownList ? m_shownList->refreshView() : m_shownGrid->refreshView())
          header->cancelClicked(nullptr);
        break;
      default: m_list->setServerGroup(ZArray::create().get(), str("S" + std::to_string(pick(6))).get(), true); break;
    }
    const uint64_t servers = snapshot()->count();
    ASSERT_EQ(shownCount(), servers == 0 ? 1 : static_cast<int64_t>(servers));
    if (m_shownList) {
      ASSERT_EQ(m_shownList->tableView()->rectForRowAtIndexPath({0, 0}).height,
                servers == 0 ? CYiPadListController::kMessageRowHeight : CYiPadListController::kServerRowHeight);
    } else {
      ASSERT_EQ(m_shownGrid->cyGridViewIsFullWidthCellInSection(m_shownGrid->gridView(), 0), servers == 0);
    }
    // Told of every change, the screen shows the view's current list.
    if (ZSmartPtr<CYNetScannerView> live = liveView()) {
      ASSERT_EQ(servers, live->servers()->count());
    }
  }
  detachForwarding();
  m_screen.reset();
  UIContextMenuPresentation::dismiss();
}

}  // namespace
}  // namespace browser_pad_test
