// The protocol badges and their row: the badge's frame from its picture and
// word, the row's marker and order, and how the row narrows and hides the
// badges that do not fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/browser/CYProtocolsView.h"
#include "app/browser/CYStretchedImage.h"
#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIHostSettings.h"
#include "tests/browserviews/BrowserArtwork.h"

namespace {

using browser_views_test::artworkSize;
using browser_views_test::BrowserArtworkScope;
using browser_views_test::hasFrame;

ZSmartPtr<ZArray> words(const std::vector<const char*>& texts) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const char* text : texts) array->addObject(zString(text).get());
  return array;
}

class HostScope {
 public:
  explicit HostScope(const UIHostSettings& settings) { UIHostSettings::setCurrent(settings); }
  ~HostScope() { UIHostSettings::setCurrent(UIHostSettings::pad()); }
};

TEST(ProtocolLabelView, IsAsWideAsItsWordPlusEightAndAsHighAsThePictureOrTheWord) {
  BrowserArtworkScope artwork;
  const ZSize picture = artworkSize("background_protocols.png");
  for (const auto& [settings, fontSize] : {std::pair{UIHostSettings::phone(), 12.0}, {UIHostSettings::pad(), 14.0}}) {
    HostScope host(settings);
    ZSmartPtr<CYProtocolLabelView> badge = CYProtocolLabelView::create(zString("VNC").get());
    EXPECT_EQ(badge->label()->font()->pointSize(), fontSize);
    const ZSize word = badge->label()->font()->sizeOfText(zString("VNC").get());
    EXPECT_TRUE(hasFrame(badge.get(), {0, 0, word.width + 8, std::max(picture.height, word.height)}));
    EXPECT_EQ(badge->size().width, word.width + 8);
    EXPECT_EQ(badge->size().height, word.height);
    // Background, then the word.
    ASSERT_EQ(badge->subviews().size(), 2u);
    EXPECT_EQ(badge->subviews()[0].get(), static_cast<UIView*>(badge->back()));
    EXPECT_EQ(badge->subviews()[1].get(), static_cast<UIView*>(badge->label()));
    badge->layoutIfNeeded();
    const ZRect box = badge->bounds();
    EXPECT_TRUE(hasFrame(badge->back(), {0, 0, box.width, box.height}));
    EXPECT_TRUE(hasFrame(badge->label(), {4, 0, box.width, box.height}));
  }
}

TEST(ProtocolsView, IsAHundredWideAndAsHighAsTheMarker) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYProtocolsView> row = CYProtocolsView::create();
  EXPECT_TRUE(hasFrame(row.get(), {0, 0, 100, artworkSize("online_marker.png").height}));
  EXPECT_TRUE(row->rowViews().empty());
}

TEST(ProtocolsView, TheMarkerLeadsTheBadgesInTheirOrder) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYProtocolsView> row = CYProtocolsView::create();
  row->setFrame({0, 0, 400, 18});
  row->update(words({"VNC", "RDP", "VELA"}).get());
  row->setShowOnline(true);
  ASSERT_EQ(row->rowViews().size(), 4u);
  EXPECT_EQ(row->subviews().size(), 4u);
  EXPECT_FALSE(zCastBorrowed<CYProtocolLabelView>(row->rowViews()[0].get()));
  const ZSize marker = artworkSize("online_marker.png");
  row->layoutIfNeeded();
  EXPECT_TRUE(hasFrame(row->rowViews()[0].get(), {0, 0, marker.width, marker.height}));
  double x = marker.width + 2;
  const char* const expected[] = {"VNC", "RDP", "VELA"};
  for (size_t i = 1; i < 4; ++i) {
    auto* badge = zCastBorrowed<CYProtocolLabelView>(row->rowViews()[i].get());
    ASSERT_TRUE(badge);
    EXPECT_STREQ(badge->label()->text()->utf8String(), expected[i - 1]);
    EXPECT_EQ(badge->frame().x, x);
    x += badge->frame().width + 2;
  }
  // Rebuilt from scratch: the old views leave the row.
  UIView* old = row->rowViews()[1].get();
  ZSmartPtr<UIView> keep(old);
  row->setShowOnline(false);
  EXPECT_EQ(old->superview(), nullptr);
  EXPECT_EQ(row->rowViews().size(), 3u);
  row->update(nullptr);
  EXPECT_TRUE(row->rowViews().empty());
  EXPECT_TRUE(row->subviews().empty());
  row->setShowOnline(true);
  EXPECT_EQ(row->rowViews().size(), 1u);
}

TEST(ProtocolsView, BadgesThatDoNotFitAreNarrowedThenHidden) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYProtocolsView> row = CYProtocolsView::create();
  row->update(words({"VNC", "VNC", "VNC", "VNC"}).get());
  const double n = std::trunc(zCastBorrowed<CYProtocolLabelView>(row->rowViews()[0].get())->size().width);
  ASSERT_GT(n, 8);
  // A row 100 points wide for badges of 40, in general:
  // two whole badges, the third narrowed to 6, the fourth 2 short of room.
  const double width = 2 * (n + 2) + 6 + 10;
  row->setFrame({0, 0, width, 18});
  row->layoutIfNeeded();
  const std::vector<ZSmartPtr<UIView>>& views = row->rowViews();
  const double height = views[0]->frame().height;
  EXPECT_TRUE(hasFrame(views[0].get(), {0, 0, n, height}));
  EXPECT_TRUE(hasFrame(views[1].get(), {n + 2, 0, n, height}));
  EXPECT_TRUE(hasFrame(views[2].get(), {2 * n + 4, 0, 6, height}));
  EXPECT_TRUE(hasFrame(views[3].get(), {2 * n + 12, 0, n, height}));
  EXPECT_FALSE(views[2]->isHidden());
  EXPECT_TRUE(views[3]->isHidden());
  // Wide enough again, every badge shows at its own width.
  row->setFrame({0, 0, 4 * (n + 2) + 10, 18});
  row->layoutIfNeeded();
  EXPECT_FALSE(views[3]->isHidden());
  EXPECT_EQ(views[3]->frame().width, n);
}

}  // namespace
