// The computer's picture: logo and thumbnail states, the proportions it
// keeps and its layout, with frames computed from the artwork's own sizes.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "app/browser/CYPreviewView.h"
#include "app/browser/CYStretchedImage.h"
#include "foundation/ZStringUTF8.h"
#include "tests/browserviews/BrowserArtwork.h"
#include "tests/support/UIDriver.h"

namespace {

using browser_views_test::artworkSize;
using browser_views_test::BrowserArtworkScope;
using browser_views_test::hasFrame;
using browser_views_test::pictureOfSize;

// The logo file the preview shows now, by comparing pictures with the files.
bool showsLogo(const CYPreviewView* preview, const char* name) {
  return browser_views_test::isArtwork(preview->logo()->image(), name);
}

void expectLogoState(const CYPreviewView* preview) {
  EXPECT_FALSE(preview->back()->isHidden());
  EXPECT_FALSE(preview->logo()->isHidden());
  EXPECT_EQ(preview->thumbnail()->image(), nullptr);
  EXPECT_TRUE(preview->overlay()->isHidden());
  EXPECT_FALSE(preview->showsThumbnail());
}

TEST(PreviewView, StartsOnTheTileWithTheNoPreviewPicture) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  EXPECT_TRUE(hasFrame(preview.get(), {0, 0, 20, 20}));
  expectLogoState(preview.get());
  EXPECT_TRUE(showsLogo(preview.get(), "preview_none.png"));
  // Back to front: tile, logo, thumbnail, overlay.
  ASSERT_EQ(preview->subviews().size(), 4u);
  EXPECT_EQ(preview->subviews()[0].get(), preview->back());
  EXPECT_EQ(preview->subviews()[1].get(), preview->logo());
  EXPECT_EQ(preview->subviews()[2].get(), preview->thumbnail());
  EXPECT_EQ(preview->subviews()[3].get(), static_cast<UIView*>(preview->overlay()));
  EXPECT_EQ(preview->overlay()->caps(), (UIEdgeInsets{12, 12, 12, 12}));
}

TEST(PreviewView, OnlyTheExactLowerCaseNamesHaveLogos) {
  BrowserArtworkScope artwork;
  struct Case {
    const char* os;
    const char* logo;
  };
  for (const Case& c :
       {Case{"macosx", "logo_apple.png"}, Case{"windows", "logo_win.png"}, Case{"linux", "logo_linux.png"},
        Case{"Windows", "logo_none.png"}, Case{"MacOSX", "logo_none.png"}, Case{"LINUX", "logo_none.png"},
        Case{" linux", "logo_none.png"}, Case{"", "logo_none.png"}, Case{nullptr, "logo_none.png"}}) {
    SCOPED_TRACE(c.os ? c.os : "(null)");
    ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
    preview->setOS(c.os ? zString(c.os).get() : nullptr);
    EXPECT_STREQ(CYPreviewView::logoForOS(c.os ? zString(c.os).get() : nullptr), c.logo);
    EXPECT_TRUE(showsLogo(preview.get(), c.logo));
    const ZSize logo = artworkSize(c.logo);
    EXPECT_EQ(preview->logo()->frame().width, logo.width);
    EXPECT_EQ(preview->logo()->frame().height, logo.height);
  }
}

TEST(PreviewView, WithoutAThumbnailTheProportionsAreSixteenToNine) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  EXPECT_EQ(preview->heightForWidth(160), 90);
  EXPECT_EQ(preview->widthForHeight(90), 160);
  // Rounded down to whole points.
  EXPECT_EQ(preview->heightForWidth(100), 56);
  EXPECT_EQ(preview->widthForHeight(67), 119);
}

TEST(PreviewView, AThumbnailGivesItsOwnProportions) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  preview->setThumbnail(pictureOfSize(40, 30).get());
  EXPECT_EQ(preview->heightForWidth(100), 75);
  EXPECT_EQ(preview->widthForHeight(75), 100);
  preview->setThumbnail(pictureOfSize(30, 40).get());
  EXPECT_EQ(preview->heightForWidth(99), 132);
  EXPECT_EQ(preview->widthForHeight(100), 75);
}

TEST(PreviewView, AThumbnailWithoutAreaKeepsTheDefaultProportions) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
  ZSmartPtr<UIImage> empty = UIImage::imageWithSurface(surface, 1);
  cairo_surface_destroy(surface);
  ASSERT_TRUE(empty);
  preview->setThumbnail(empty.get());
  // Its own size would give no number at all.
  EXPECT_EQ(preview->heightForWidth(160), 90);
  EXPECT_EQ(preview->widthForHeight(90), 160);
}

TEST(PreviewView, AThumbnailThenAnOSReturnsToTheLogo) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  preview->setThumbnail(pictureOfSize(64, 36).get());
  EXPECT_TRUE(preview->showsThumbnail());
  EXPECT_TRUE(preview->back()->isHidden());
  EXPECT_TRUE(preview->logo()->isHidden());
  EXPECT_FALSE(preview->overlay()->isHidden());
  preview->setOS(zString("linux").get());
  expectLogoState(preview.get());
  EXPECT_TRUE(showsLogo(preview.get(), "logo_linux.png"));
  // The proportions are the default ones again.
  EXPECT_EQ(preview->heightForWidth(160), 90);
}

TEST(PreviewView, TheLogoIsCentredOnTheTileAndTheThumbnailFillsTheView) {
  BrowserArtworkScope artwork;
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  preview->setOS(zString("windows").get());
  const ZSize logo = artworkSize("logo_win.png");
  for (ZSize size : {ZSize{119, 67}, ZSize{120, 67}, ZSize{41, 41}}) {
    preview->setFrame({5, 7, size.width, size.height});
    EXPECT_TRUE(hasFrame(preview->back(), {0, 0, size.width, size.height}));
    EXPECT_TRUE(hasFrame(preview->logo(), {std::ceil((size.width - logo.width) * 0.5),
                                           std::ceil((size.height - logo.height) * 0.5), logo.width, logo.height}));
  }
  preview->setThumbnail(pictureOfSize(64, 36).get());
  preview->setFrame({0, 0, 118, 66});
  EXPECT_TRUE(hasFrame(preview->thumbnail(), {0, 0, 118, 66}));
  EXPECT_TRUE(hasFrame(preview->overlay(), {0, 0, 118, 66}));
}

class TapCounter final : public UIObject {
 public:
  static constexpr char kClassName[] = "TapCounter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TapCounter, UIObject>(this, name); }
  void tapped() { ++m_taps; }
  int m_taps = 0;
};

TEST(PreviewView, ATapAnywhereOnItSendsTheAction) {
  BrowserArtworkScope artwork;
  UIDriver driver(UIHostSettings::phone());
  ZSmartPtr<CYPreviewView> preview = CYPreviewView::create();
  preview->setFrame({10, 100, 120, 68});
  driver.window()->addSubview(preview.get());
  driver.window()->makeKeyAndVisible();
  // No target: nothing happens.
  driver.tap({{20, 110}});
  ZSmartPtr<TapCounter> counter = zNew<TapCounter>();
  preview->setTarget(UITargetAction::make(counter.get(), &TapCounter::tapped, "screenClicked"));
  driver.tap({{70, 134}});  // over the logo
  driver.tap({{12, 102}});  // over the tile's corner
  EXPECT_EQ(counter->m_taps, 2);
  // The preview holds its target weakly: a freed target gets nothing.
  counter.reset();
  driver.tap({{70, 134}});
  preview->removeFromSuperview();
}

}  // namespace
