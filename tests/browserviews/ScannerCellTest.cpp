// The scanner row cell: each kind's title, detail line and icon, the cloud
// row's status, and the counter badge's presence and width, computed from
// the badge picture's own size.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/browser/CYScannerCell.h"
#include "app/browser/CYStretchedImage.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYNetScannerView.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIFont.h"
#include "tests/browserviews/BrowserArtwork.h"

namespace {

using browser_views_test::artworkSize;
using browser_views_test::BrowserArtworkScope;
using browser_views_test::hasFrame;

std::string textOf(const UILabel* label) {
  const ZSmartPtr<ZString> text = label->text();
  return text ? zUTF8(text.get()) : std::string();
}

bool showsIcon(const CYScannerCell* cell, const char* name) {
  return browser_views_test::isArtwork(cell->imageView()->image(), name);
}

// A group's view listing that many computers.
ZSmartPtr<CYNetScannerView> groupView(const char* uid, const char* name, int count) {
  ZSmartPtr<CYNetScannerView> view = zNew<CYNetScannerView>();
  view->setScanner(CYNetScannerStored::create(nullptr, zString(uid).get(), zString(name).get()).get());
  for (int i = 0; i < count; ++i) view->servers()->addObject(zString("computer").get());
  return view;
}

TEST(ScannerCell, EachKindHasItsTitleDetailAndIcon) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYScannerCell> cell = CYScannerCell::create("scanner");
  EXPECT_EQ(cell->style(), UITableViewCellStyle::kSubtitle);
  struct Case {
    int32_t kind;
    const char* title;
    const char* detail;
    const char* icon;
  };
  cell->setAccountStatus(zString("Logged in").get());
  for (const Case& c :
       {Case{0, "Calyra", "Logged in", "icon_cloud.png"}, Case{1, "Quick Connect", "", "icon_quick_connect.png"},
        Case{2, "Nearby Computers", "", "icon_nearby.png"}}) {
    SCOPED_TRACE(c.kind);
    cell->setScannerKind(c.kind, nullptr);
    EXPECT_EQ(cell->scannerKind(), c.kind);
    EXPECT_EQ(textOf(cell->textLabel()), c.title);
    EXPECT_EQ(textOf(cell->detailTextLabel()), c.detail);
    EXPECT_TRUE(showsIcon(cell.get(), c.icon));
  }
  ZSmartPtr<CYNetScannerView> all = groupView("__allServers__", "All Computers", 0);
  cell->setScannerKind(3, all.get());
  EXPECT_EQ(textOf(cell->textLabel()), "All Computers");
  EXPECT_EQ(textOf(cell->detailTextLabel()), zUTF8(all->scanner()->detailText().get()));
  EXPECT_TRUE(showsIcon(cell.get(), "icon_allcomputers.png"));
  ZSmartPtr<CYNetScannerView> office = groupView("group-office", "Office", 0);
  cell->setScannerKind(3, office.get());
  EXPECT_EQ(textOf(cell->textLabel()), "Office");
  EXPECT_TRUE(showsIcon(cell.get(), "icon_group.png"));
  // An unknown kind keeps the texts and drops the icon.
  cell->setScannerKind(7, office.get());
  EXPECT_EQ(textOf(cell->textLabel()), "Office");
  EXPECT_EQ(cell->imageView()->image(), nullptr);
  EXPECT_TRUE(cell->counter() == nullptr);
}

TEST(ScannerCell, TheCloudRowShowsTheLastStatusWheneverItWasSet) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYScannerCell> cell = CYScannerCell::create("scanner");
  cell->setAccountStatus(zString("Connecting...").get());
  cell->setScannerKind(CYScannerCell::kKindCloud, nullptr);
  EXPECT_EQ(textOf(cell->detailTextLabel()), "Connecting...");
  cell->setAccountStatus(zString("ann@example.com").get());
  EXPECT_EQ(textOf(cell->detailTextLabel()), "ann@example.com");
  // Another kind's row keeps its own detail line.
  cell->setScannerKind(CYScannerCell::kKindNearby, nullptr);
  cell->setAccountStatus(zString("Logged out").get());
  EXPECT_EQ(textOf(cell->detailTextLabel()), "");
  cell->setScannerKind(CYScannerCell::kKindCloud, nullptr);
  EXPECT_EQ(textOf(cell->detailTextLabel()), "Logged out");
}

TEST(ScannerCell, AnEmptyListShowsNoBadgeAndAReusedCellLosesIt) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYScannerCell> cell = CYScannerCell::create("scanner");
  cell->setScannerKind(CYScannerCell::kKindGroup, groupView("g", "Empty", 0).get());
  EXPECT_EQ(cell->accessoryView(), nullptr);
  cell->setScannerKind(CYScannerCell::kKindGroup, groupView("g", "Two", 2).get());
  CYScannerCellCounterView* badge = cell->counter();
  ASSERT_TRUE(badge);
  EXPECT_EQ(textOf(badge->label()), "2");
  // The same badge counts again.
  cell->setScannerKind(CYScannerCell::kKindGroup, groupView("g", "Five", 5).get());
  EXPECT_EQ(cell->counter(), badge);
  EXPECT_EQ(textOf(badge->label()), "5");
  cell->setScannerKind(CYScannerCell::kKindGroup, groupView("g", "Empty", 0).get());
  EXPECT_EQ(cell->accessoryView(), nullptr);
}

TEST(ScannerCell, TheBadgeIsThePicturesWidthUntilTheNumberNeedsMore) {
  BrowserArtworkScope artwork;
  const ZSize picture = artworkSize("background_counter.png");
  ZSmartPtr<CYScannerCellCounterView> badge = CYScannerCellCounterView::create(true);
  EXPECT_TRUE(hasFrame(badge.get(), {0, 0, picture.width, picture.height}));
  EXPECT_EQ(badge->background()->caps(),
            (UIEdgeInsets{0, std::floor(picture.width / 2), 0, std::ceil(picture.width / 2)}));
  EXPECT_EQ(badge->label()->font()->pointSize(), 17);
  badge->setFrame({200, 12, picture.width, picture.height});
  for (int32_t count : {1, 9, 42, 1234, 99999}) {
    SCOPED_TRACE(count);
    badge->updateCounter(count);
    const ZSize text = badge->label()->font()->sizeOfText(zString(std::to_string(count)).get());
    const double width = std::max(text.width + 14, picture.width);
    EXPECT_TRUE(hasFrame(badge.get(), {200, 12, width, picture.height}));
    EXPECT_EQ(badge->label()->center().x, width / 2);
    EXPECT_EQ(badge->label()->center().y, picture.height / 2);
  }
  badge->updateCounter(1);
  EXPECT_EQ(badge->frame().width, picture.width);
  badge->updateCounter(1234);
  EXPECT_GT(badge->frame().width, picture.width);
}

}  // namespace
