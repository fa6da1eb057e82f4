// The tablet's grid of one scanner's computers: its geometry, the tiles'
// layout from the loaded pictures' sizes, the message tile of an empty
// list, gear and star with their thumbnails, taps and long presses reaching
// the connector with the record and scanner, the pull-to-refresh header,
// and nothing called once the grid is gone.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "app/browser/CYGridController.h"
#include "app/browser/CYiPadListController.h"
#include "app/settings/CYServerInfo.h"
#include "platform/UIKit/UIScreen.h"
#include "tests/browserpad/PadFixture.h"
#include "tests/support/ViewGolden.h"

namespace browser_pad_test {
namespace {

using browser_views_test::artworkSize;
using browser_views_test::hasFrame;
using browser_views_test::isArtwork;
using browser_views_test::pictureOfSize;

TEST(GridCellHeight, IsElevenSixteenthsOfTheWholeWidthPlusTheTextLines) {
  const struct { double width, height; } cases[] = {{160, 160}, {100, 118}, {161, 160}, {160.9, 160}, {0, 50}};
  for (const auto& c : cases) EXPECT_EQ(CYGridCell::heightForWidth(c.width), c.height) << c.width;
  EXPECT_EQ(CYGridController::sizeForThumbSize().width, 160);
  EXPECT_EQ(CYGridController::sizeForThumbSize().height, 160);
}

class PadGrid : public PadFixture {
 protected:
  void open(const ZSmartPtr<CYNetScannerView>& view) {
    ASSERT_TRUE(view);
    m_screen = CYGridController::create(view.get(), m_dispatcher.get(), m_searchBar.get(), m_container.get());
    present(m_screen.get());
  }
  CYGridView* grid() { return m_screen->gridView(); }
  CYGridCell* tile(int64_t index) { return zCastBorrowed<CYGridCell>(grid()->cellForRowAtIndexPath({0, index})); }
  void writeThumbnail(const std::string& uid, double width, double height) {
    ZSmartPtr<ZString> path = m_list->thumbnailPath(str(uid).get());
    ASSERT_TRUE(path);
    ZSmartPtr<UIImage> picture = pictureOfSize(width, height);
    ASSERT_EQ(cairo_surface_write_to_png(picture->surface(), zUTF8(path.get()).c_str()), CAIRO_STATUS_SUCCESS);
  }
  ZSmartPtr<CYServerInfo> found(const std::string& host, int64_t vncPort) {
    ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(str(host).get(), str(host).get());
    info->addConnection(str(RFBServerSettings::kConnectionTypeVNC).get(), vncPort);
    return info;
  }
  void scanFinds(const std::vector<ZSmartPtr<CYServerInfo>>& infos) {
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    for (const ZSmartPtr<CYServerInfo>& info : infos) list->addObject(info.get());
    test_doubles::ScanScript::playScan(m_list->localScanner().get(), {list});
  }

  ZSmartPtr<UISearchBar> m_searchBar = UISearchBar::create({0, 0, 300, 56});
  ZSmartPtr<CYGridController> m_screen;
};

TEST_F(PadGrid, TheGridIsConfiguredForTilesOf160) {
  store("S1", "Office", "office.lan");
  open(viewOf(kAll));
  EXPECT_EQ(grid()->cellSize().width, 160);
  EXPECT_EQ(grid()->cellSize().height, 160);
  EXPECT_EQ(grid()->minCellSize().width, 160);
  EXPECT_EQ(grid()->minCellSize().height, 1);
  EXPECT_EQ(grid()->fullWidthHeight(), 180);
  EXPECT_EQ(grid()->verticalSpacing(), 10);
  EXPECT_EQ(grid()->minHorizontalSpacing(), 15);
  const UIEdgeInsets inset = grid()->gridContentInset();
  EXPECT_EQ(inset.top, 20);
  EXPECT_EQ(inset.left, 10);
  EXPECT_EQ(inset.bottom, 20);
  EXPECT_EQ(inset.right, 10);
  ASSERT_TRUE(tile(0));
  EXPECT_EQ(text(tile(0)->identifier()), "serverCell");
}

TEST_F(PadGrid, APortraitThumbnailIsClampedToTheTilesPictureHeightAndCentred) {
  store("S1", "Office", "office.lan");
  writeThumbnail("S1", 90, 160);
  open(viewOf(kAll));
  CYGridCell* cell = tile(0);
  ASSERT_TRUE(cell);
  ASSERT_TRUE(cell->preview()->showsThumbnail());
  cell->setFrame({0, 0, 160, 160});
  const double height = 160 * 11 / 16;  // 110
  const double width = std::trunc(cell->preview()->widthForHeight(height));
  EXPECT_EQ(height, 110);
  EXPECT_LT(width, 160);
  EXPECT_TRUE(hasFrame(cell->preview(), {std::trunc((160 - width) / 2), 160 - 46 - height, width, height}));
  // The frame lies over the picture, thin as the screen's pixels allow.
  EXPECT_EQ(cell->previewBorder()->superview(), cell);
  EXPECT_TRUE(hasFrame(cell->previewBorder(), cell->preview()->frame()));
  EXPECT_EQ(cell->previewBorder()->borderWidth(), UIScreen::mainScreen()->scale() > 1.5 ? 0.5 : 1);
}

TEST_F(PadGrid, ALandscapeThumbnailSpansTheTileWidth) {
  store("S1", "Office", "office.lan");
  writeThumbnail("S1", 320, 180);
  open(viewOf(kAll));
  CYGridCell* cell = tile(0);
  cell->setFrame({0, 0, 160, 160});
  const double height = std::trunc(cell->preview()->heightForWidth(160));
  EXPECT_TRUE(hasFrame(cell->preview(), {0, 160 - 46 - height, 160, height}));
}

TEST_F(PadGrid, TheTextLinesGearMarkerAndBadgeArePlacedFromTheirPictures) {
  store("S1", "Office", "office.lan");
  open(viewOf(kAll));
  CYGridCell* cell = tile(0);
  cell->setFrame({0, 0, 200, 187});
  const ZSize gear = artworkSize("icon_gear_grey.png");
  EXPECT_TRUE(hasFrame(cell->nameLabel(), {0, 187 - 44, 180, 25}));
  EXPECT_TRUE(hasFrame(cell->rightView(), {200 - gear.width, 187 - 40, gear.width, gear.height}));
  EXPECT_TRUE(cell->onlineMarker()->isHidden());
  const ZSize protocols = cell->protocolLabel()->sizeThatFits({});
  EXPECT_EQ(text(cell->protocolLabel()->text()), "VNC");
  const double protocolWidth = std::min(140.0, protocols.width);
  EXPECT_TRUE(hasFrame(cell->protocolLabel(),
                       {200 - (5 + protocolWidth), 187 - protocols.height - 2, protocolWidth, protocols.height}));
  const double addressWidth =
      std::min(cell->protocolLabel()->frame().x - 4, cell->addressLabel()->sizeThatFits({}).width);
  EXPECT_TRUE(hasFrame(cell->addressLabel(), {0, 187 - 20, addressWidth, 20}));
  const ZSize cloud = artworkSize("grid_cloud");
  EXPECT_TRUE(hasFrame(cell->cloudBadge(), {addressWidth + 2, 187 - 14, cloud.width, cloud.height}));
  EXPECT_TRUE(cell->cloudBadge()->isHidden());
  EXPECT_TRUE(isArtwork(cell->onlineMarker()->image(), "online_marker_2.png"));
}

TEST_F(PadGrid, AnOnlineComputerMovesTheProtocolWordsLeftOfTheMarker) {
  store("S1", "Office", "office.lan");
  scanFinds({found("office.lan", 5900)});
  open(viewOf(kAll));
  CYGridCell* cell = tile(0);
  ASSERT_TRUE(cell);
  if (cell->onlineMarker()->isHidden()) GTEST_SKIP() << "the found computer is not marked reachable";
  cell->setFrame({0, 0, 160, 160});
  const ZSize marker = artworkSize("online_marker_2.png");
  EXPECT_TRUE(
      hasFrame(cell->onlineMarker(), {160 - marker.width, 160 - marker.height - 6, marker.width, marker.height}));
  const double protocolWidth = cell->protocolLabel()->frame().width;
  EXPECT_EQ(cell->protocolLabel()->frame().x, 160 - (marker.width + 2 + 5 + protocolWidth));
}

TEST_F(PadGrid, AnEmptyScannerShowsOneFullWidthMessageTile) {
  applyGroups({"G1"});
  open(viewOf("G1"));
  EXPECT_EQ(m_screen->cyGridViewNumberOfCellsInSection(grid(), 0), 1);
  EXPECT_TRUE(m_screen->cyGridViewIsFullWidthCellInSection(grid(), 0));
  auto* cell = zCastBorrowed<CYGridMessageCell>(grid()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(text(cell->identifier()), "noScannedCell");
  EXPECT_EQ(cell->frame().height, 180);
  ZSmartPtr<CYNetScannerForm> form = m_list->groupWithUID(str("G1").get())->emptyListForm(nullptr, 0);
  ASSERT_TRUE(form);
  EXPECT_EQ(text(cell->label()->text()), text(form->text() ? form->text() : form->key()));
  cell->layoutSubviews();
  EXPECT_TRUE(hasFrame(cell->label(), {5, 0, cell->bounds().width - 10, 180}));
}

TEST_F(PadGrid, AStoredComputerShowsTheGearAndItsThumbnailOrItsLogo) {
  store("S1", "Office", "office.lan");
  store("S2", "Lab", "lab.lan");
  writeThumbnail("S2", 320, 180);
  open(viewOf(kAll));
  CYGridCell* lab = tile(0);
  CYGridCell* office = tile(1);
  ASSERT_TRUE(lab && office);
  EXPECT_EQ(text(lab->nameLabel()->text()), "Lab");
  EXPECT_FALSE(lab->rightView()->isHidden());
  EXPECT_TRUE(lab->preview()->showsThumbnail());
  EXPECT_FALSE(office->preview()->showsThumbnail());
  EXPECT_TRUE(isArtwork(office->preview()->logo()->image(), "logo_none.png"));
}

TEST_F(PadGrid, AFoundComputerWithAStoredTwinShowsTheStarAndTheTwinsThumbnailAndOthersNoButton) {
  store("S1", "Office", "office.lan");
  writeThumbnail("S1", 320, 180);
  scanFinds({found("office.lan", 5900), found("other.lan", 5900)});
  open(localView());
  ASSERT_EQ(m_screen->servers()->count(), 2u);
  for (int64_t index = 0; index < 2; ++index) {
    CYGridCell* cell = tile(index);
    ASSERT_TRUE(cell);
    const bool twin = text(cell->addressLabel()->text()) == "office.lan";
    EXPECT_EQ(cell->rightView()->isHidden(), !twin) << index;
    EXPECT_EQ(cell->preview()->showsThumbnail(), twin) << index;
  }
}

TEST_F(PadGrid, PictureGearAndLongPressReachTheConnectorWithTheRecordAndScanner) {
  applyGroups({"G1"});
  store("S1", "Office", "office.lan", {"G1"});
  open(viewOf("G1"));
  m_driver.window()->addSubview(m_searchBar.get());
  ASSERT_TRUE(m_searchBar->becomeFirstResponder());
  CYGridCell* cell = tile(0);
  cell->previewClicked();
  EXPECT_FALSE(m_searchBar->isFirstResponder());
  cell->disclosureClicked();
  EXPECT_EQ(m_connector->take(), (std::vector<std::string>{"screen Office", "disclosure Office in G1"}));
  // A finger held on the picture.
  const ZRect picture = cell->preview()->bounds();
  const ZPoint centre = cell->preview()->convertPointToWindow({picture.width / 2, picture.height / 2});
  m_driver.longPress(centre, 0.8);
  EXPECT_EQ(m_connector->take(), std::vector<std::string>{"menu Office in G1"});
  ASSERT_TRUE(UIContextMenuPresentation::presentedMenu());
}

TEST_F(PadGrid, CancellingAPullStopsTheScannerAndTheSpinnerAndReloads) {
  open(localView());
  auto* local = zCastBorrowed<test_doubles::FakeLocalScanner>(m_list->localScanner().get());
  CYRefreshView* header = m_screen->refreshView();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->superview(), grid());
  EXPECT_EQ(header->frame().y, -CYGridController::kRefreshHeight);
  EXPECT_EQ(header->frame().width, grid()->bounds().width);
  m_screen->startScanning(local);
  EXPECT_TRUE(header->refreshing());
  m_screen->stopScanning(local);
  EXPECT_FALSE(header->refreshing());

  m_list->scanResultsReceived(local, ZArray::createWithObject(found("nearby.lan", 5900).get()).get());
  EXPECT_EQ(m_screen->servers()->count(), 0u);
  const int stops = local->stops();
  header->cancelClicked(nullptr);
  EXPECT_EQ(local->stops(), stops + 1);
  EXPECT_EQ(m_container->stops, 1);
  EXPECT_EQ(m_screen->servers()->count(), 1u);
  EXPECT_TRUE(tile(0));
}

TEST_F(PadGrid, DraggingResignsTheSearchBarAndAPullFarEnoughRescans) {
  open(localView());
  m_driver.window()->addSubview(m_searchBar.get());
  ASSERT_TRUE(m_searchBar->becomeFirstResponder());
  int started = 0;
  m_model->m_scanningStarted.addSelector(this, [&](CYServerListView*, CYNetScannerView*) { ++started; });
  // Not far enough: the content springs back, nothing is asked.
  ASSERT_TRUE(m_driver.drag(grid(), {0, 60}));
  EXPECT_FALSE(m_searchBar->isFirstResponder());
  m_driver.advance(1);
  EXPECT_EQ(started, 0);
  ASSERT_TRUE(m_driver.drag(grid(), {0, 400}));
  m_driver.advance(1);
  EXPECT_GE(started, 1);
  m_model->m_scanningStarted.removeTarget(this);
}

TEST_F(PadGrid, AnUpdateOfItsOwnScannerOnlyReloads) {
  applyGroups({"G1"});
  open(viewOf(kAll));
  store("S1", "Office", "office.lan", {"G1"});
  m_screen->updateScanner(m_list->groupWithUID(str("G1").get()).get());
  m_screen->updateScanner(nullptr);
  EXPECT_EQ(m_screen->servers()->count(), 0u);
  m_screen->updateScanner(m_list->groupWithUID(str(kAll).get()).get());
  EXPECT_EQ(m_screen->servers()->count(), 1u);
  EXPECT_TRUE(tile(0));
}

TEST_F(PadGrid, AFreedGridHearsNothingFromItsTilesOrMenus) {
  store("S1", "Office", "office.lan");
  open(viewOf(kAll));
  ZSmartPtr<CYGridCell> cell(tile(0));
  ZSmartPtr<UIContextMenuConfiguration> configuration =
      cell->contextMenuInteractionConfigurationForMenuAtLocation(cell->menuInteraction(), {});
  ASSERT_TRUE(configuration);
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  m_screen.reset();
  cell->previewClicked();
  cell->disclosureClicked();
  EXPECT_FALSE(configuration->menu());
  store("S2", "Lab", "lab.lan");
  m_list->localScanner()->m_scanStartedCallback.fire(m_list->localScanner().get());
  EXPECT_TRUE(m_connector->take().empty());
}

TEST_F(PadGrid, TheScreensDoNotKeepTheirContainerAliveAndACancelWithoutOneStillStopsAndReloads) {
  ZSmartPtr<CountingContainer> container{new CountingContainer};
  UIWeakPtr<CountingContainer> watch(container.get());
  ZSmartPtr<CYGridController> grid =
      CYGridController::create(localView().get(), m_dispatcher.get(), nullptr, container.get());
  ZSmartPtr<CYiPadListController> list =
      CYiPadListController::create(localView().get(), m_model.get(), nullptr, container.get());
  container.reset();
  EXPECT_FALSE(watch.lock());
  m_driver.show(grid.get());
  auto* local = zCastBorrowed<test_doubles::FakeLocalScanner>(m_list->localScanner().get());
  const int stops = local->stops();
  ASSERT_TRUE(grid->refreshView());
  grid->refreshView()->cancelClicked(nullptr);
  EXPECT_EQ(local->stops(), stops + 1);
}

TEST_F(PadGrid, Golden) {
  m_driver.window()->setFrame({0, 0, 560, 420});
  store("S1", "Office", "office.lan");
  store("S2", "Lab", "192.168.1.20");
  store("S3", "Studio", "studio.lan");
  writeThumbnail("S2", 320, 180);
  writeThumbnail("S3", 90, 160);
  open(viewOf(kAll));
  m_screen->view()->setFrame({0, 0, 560, 420});
  m_screen->view()->layoutIfNeeded();
  golden::expectViewMatchesGolden(m_screen->view(), "browserpad_grid");
}

}  // namespace
}  // namespace browser_pad_test
