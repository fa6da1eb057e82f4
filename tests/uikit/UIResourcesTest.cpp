#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <cairo.h>
#include <unistd.h>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UIHostSettings.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UINotificationCenter.h"
#include "platform/UIKit/UIPasteboard.h"
#include "platform/UIKit/UITextInputMode.h"

namespace {

// Resources from a folder of the test's own.
class FolderResources final : public ZResourceLoader {
 public:
  explicit FolderResources(std::filesystem::path root) : m_root(std::move(root)) {}
  ZSmartPtr<ZString> pathForResource(const ZString* name) override {
    const std::filesystem::path path = m_root / name->utf8String();
    return std::filesystem::exists(path) ? ZString::createWithUTF8String(path.c_str()) : nullptr;
  }

 private:
  std::filesystem::path m_root;
};

class UIImageNamed : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::temp_directory_path() / ("calyra-uiimage-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_root);
    UIImage::setResources(ZSmartPtr<ZResourceLoader>(new FolderResources(m_root)).get());
  }
  void TearDown() override {
    UIImage::setResources(nullptr);
    UIHostSettings::setCurrent(UIHostSettings::pad());
    std::filesystem::remove_all(m_root);
  }
  // A PNG of that many pixels, all of one grey.
  void writePNG(const char* name, int pixels, double grey) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, grey, grey, grey);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    ASSERT_EQ(cairo_surface_write_to_png(surface, (m_root / name).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
  }

  std::filesystem::path m_root;
};

TEST_F(UIImageNamed, ANameWithoutExtensionIsThatOfAPNGFile) {
  writePNG("ft_check.png", 20, 0);
  writePNG("ft_check@2x.png", 40, 1);
  ASSERT_TRUE(UIImage::imageNamed("ft_check"));
  EXPECT_EQ(UIImage::imageNamed("ft_check")->scale(), 1);
  UIHostSettings settings = UIHostSettings::pad();
  settings.screenScale = 2;
  UIHostSettings::setCurrent(settings);
  ASSERT_TRUE(UIImage::imageNamed("ft_check"));
  EXPECT_EQ(UIImage::imageNamed("ft_check")->scale(), 2);
  EXPECT_FALSE(UIImage::imageNamed("missing"));
}

TEST_F(UIImageNamed, ADoubledScreenTakesTheAt2xFileAsAnImageOfScale2) {
  writePNG("check.png", 20, 0);
  writePNG("check@2x.png", 40, 1);
  const ZSmartPtr<UIImage> single = UIImage::imageNamed("check.png");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->scale(), 1);
  EXPECT_EQ(single->size().width, 20);

  UIHostSettings settings = UIHostSettings::pad();
  settings.screenScale = 2;
  UIHostSettings::setCurrent(settings);
  const ZSmartPtr<UIImage> doubled = UIImage::imageNamed("check.png");
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->scale(), 2);
  EXPECT_EQ(doubled->size().width, 20) << "the same size in points";
  EXPECT_EQ(doubled->pixelRGBA(0, 0), 0xFFFFFFFFu);

  std::filesystem::remove(m_root / "check@2x.png");
  const ZSmartPtr<UIImage> fallback = UIImage::imageNamed("check.png");
  ASSERT_TRUE(fallback) << "the name itself is the fallback";
  EXPECT_EQ(fallback->scale(), 1);
}

TEST_F(UIImageNamed, ANameWithAnAtSignIsLoadedAsItIsAtAnyScale) {
  writePNG("check@ipad.png", 24, 0);
  writePNG("check@ipad@2x.png", 48, 1);
  UIHostSettings settings = UIHostSettings::pad();
  settings.screenScale = 2;
  UIHostSettings::setCurrent(settings);
  const ZSmartPtr<UIImage> image = UIImage::imageNamed("check@ipad.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 1);
  EXPECT_EQ(image->size().width, 24);
}

TEST_F(UIImageNamed, AMissingOrUnreadableFileGivesNoImage) {
  EXPECT_FALSE(UIImage::imageNamed("missing.png"));
  EXPECT_FALSE(UIImage::imageNamed(""));
  std::FILE* file = std::fopen((m_root / "broken.png").c_str(), "wb");
  ASSERT_TRUE(file);
  std::fputs("\x89PNG\r\n\x1a\n truncated", file);
  std::fclose(file);
  EXPECT_TRUE(UIImage::resourceExists("broken.png"));
  EXPECT_FALSE(UIImage::imageNamed("broken.png"));
}

TEST(UIGraphicsImageRenderer, FillsEveryPixelWithTheColourClearIncluded) {
  const ZSmartPtr<UIImage> red = UIGraphicsImageRenderer({3, 2}).filledImage(UIColor::redColor().get());
  ASSERT_TRUE(red);
  EXPECT_EQ(red->size().width, 3);
  EXPECT_EQ(red->size().height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(red->pixelRGBA(x, y), 0xFF0000FFu);
  const ZSmartPtr<UIImage> clear = UIGraphicsImageRenderer({24, 24}).filledImage(UIColor::clearColor().get());
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->pixelRGBA(12, 12), 0u);
  EXPECT_FALSE(UIGraphicsImageRenderer({0, 10}).filledImage(UIColor::redColor().get()));
  EXPECT_FALSE(UIGraphicsImageRenderer({1e9, 10}).filledImage(UIColor::redColor().get()));
}

TEST(UIColor, SystemColoursFollowTheAppearancePlainOnesDoNot) {
  const UIColorComponents light = UIColor::labelColor()->components();
  UIColor::setDarkAppearance(true);
  const UIColorComponents dark = UIColor::labelColor()->components();
  const UIColorComponents white = UIColor::whiteColor()->components();
  const ZSmartPtr<UIColor> faded = UIColor::systemBackgroundColor()->colorWithAlpha(0.5);
  const UIColorComponents fadedDark = faded->components();
  UIColor::setDarkAppearance(false);
  EXPECT_EQ(light, (UIColorComponents{0, 0, 0, 1}));
  EXPECT_EQ(dark, (UIColorComponents{1, 1, 1, 1}));
  EXPECT_EQ(white, UIColor::whiteColor()->components());
  EXPECT_EQ(fadedDark, (UIColorComponents{0, 0, 0, 0.5}));
  EXPECT_EQ(faded->components(), (UIColorComponents{1, 1, 1, 0.5}));
  EXPECT_TRUE(UIColor::create(2, -1, 0.5, 1)->isEqual(UIColor::create(1, 0, 0.5, 1).get()));
  EXPECT_FALSE(UIColor::labelColor()->isEqual(UIColor::blackColor().get())) << "one follows the appearance";
}

TEST(UIFont, MeasuresWithThePinnedFonts) {
  const ZSmartPtr<UIFont> font = UIFont::systemFontOfSize(17);
  ASSERT_TRUE(font);
  const ZSize one = font->sizeOfText(ZString::createWithUTF8String("Address").get());
  const ZSize two = font->sizeOfText(ZString::createWithUTF8String("AddressAddress").get());
  EXPECT_GT(one.width, 40);
  EXPECT_LT(one.width, 80);
  EXPECT_NEAR(two.width, 2 * one.width, 1.5);
  EXPECT_EQ(one.height, std::ceil(font->lineHeight()));
  const ZSize wrapped = font->sizeOfText(ZString::createWithUTF8String("one two three four").get(), 50, 0);
  EXPECT_LE(wrapped.width, 50);
  EXPECT_GE(wrapped.height, 3 * one.height);
  const ZSize cut = font->sizeOfText(ZString::createWithUTF8String("one two three four").get(), 50, 2);
  EXPECT_EQ(cut.height, 2 * one.height) << "at most two lines";
  EXPECT_EQ(font->sizeOfText(ZString::createWithUTF8String("").get()).width, 0);
  EXPECT_GT(UIFont::boldSystemFontOfSize(17)->sizeOfText(ZString::createWithUTF8String("Address").get()).width,
            one.width);
  EXPECT_FALSE(UIFont::systemFontOfSize(0));
  EXPECT_FALSE(UIFont::systemFontOfSize(std::nan("")));
}

// Counts the notices it gets.
class ModeWatcher final : public UIObject {
 public:
  static constexpr char kClassName[] = "ModeWatcher";
  ZClassName className() const override { return kClassName; }
  void changed(ZNotification*) { ++changes; }
  int changes = 0;
};

TEST(UITextInputMode, PostsAChangeOnlyWhenTheLanguageChanges) {
  UITextInputMode* mode = UITextInputMode::currentInputMode();
  ZSmartPtr<ModeWatcher> watcher(new ModeWatcher);
  auto name = ZString::createWithUTF8String(UITextInputMode::kCurrentInputModeDidChangeNotification);
  UINotificationCenter::defaultCenter()->addObserver(watcher.get(), &ModeWatcher::changed, name.get(), mode);
  mode->setPrimaryLanguage(ZString::createWithUTF8String("ja-JP").get());
  mode->setPrimaryLanguage(ZString::createWithUTF8String("ja-JP").get());
  EXPECT_STREQ(mode->primaryLanguage()->utf8String(), "ja-JP");
  mode->setPrimaryLanguage(nullptr);
  EXPECT_STREQ(mode->primaryLanguage()->utf8String(), "en-US");
  UINotificationCenter::defaultCenter()->removeObserver(watcher.get());
  EXPECT_EQ(watcher->changes, 2);
}

TEST(UIPasteboard, KeepsACopyOfTheText) {
  UIPasteboard* board = UIPasteboard::generalPasteboard();
  const int64_t before = board->changeCount();
  board->setString(ZString::createWithUTF8String("secret").get());
  EXPECT_TRUE(board->hasStrings());
  EXPECT_STREQ(board->string()->utf8String(), "secret");
  board->setString(nullptr);
  EXPECT_FALSE(board->hasStrings());
  EXPECT_EQ(board->changeCount(), before + 2);
}

TEST(UIPasteboard, KeepsOneItemOfTypedValuesInTheirOrder) {
  UIPasteboard* board = UIPasteboard::generalPasteboard();
  auto name = [](const char* utf8) { return ZString::createWithUTF8String(utf8); };
  const ZSmartPtr<ZData> picture = ZData::createWithBytes("png", 3);
  board->setItem({{name("public.png"), picture},
                  {name(UIPasteboard::kTypeText), name("first")},
                  {name(UIPasteboard::kTypeUTF8PlainText), name("second")},
                  {name(UIPasteboard::kTypeText), name("again")},
                  {name("public.rtf"), nullptr}});
  ZSmartPtr<ZArray> types = board->pasteboardTypes();
  ASSERT_EQ(types->count(), 3u) << "a type given twice is one entry, one without a value none";
  EXPECT_STREQ(types->objectAtIndexAs<ZString>(0)->utf8String(), "public.png");
  EXPECT_STREQ(types->objectAtIndexAs<ZString>(1)->utf8String(), "public.text");
  EXPECT_STREQ(types->objectAtIndexAs<ZString>(2)->utf8String(), "public.utf8-plain-text");
  EXPECT_STREQ(zCast<ZString>(board->valueForPasteboardType(name("public.text").get()))->utf8String(), "again");
  EXPECT_EQ(board->valueForPasteboardType(name("public.png").get()).get(), static_cast<ZObject*>(picture.get()));
  EXPECT_FALSE(board->valueForPasteboardType(name("public.rtf").get()));
  // A text field pastes the first text.
  EXPECT_STREQ(board->string()->utf8String(), "again");

  board->setItem({{name("public.png"), picture}});
  EXPECT_FALSE(board->hasStrings()) << "a picture alone is no text";
  board->setString(name("plain").get());
  types = board->pasteboardTypes();
  ASSERT_EQ(types->count(), 1u);
  EXPECT_STREQ(types->objectAtIndexAs<ZString>(0)->utf8String(), UIPasteboard::kTypeUTF8PlainText);
  board->setString(nullptr);
  EXPECT_EQ(board->pasteboardTypes()->count(), 0u);
}

}  // namespace
