#include "graphics/ZGLTextLabel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/ZNumber.h"
#include "graphics/ZGLRectValue.h"
#include "graphics2d/ZBitmapCanvas.h"
#include "graphics2d/ZColor.h"
#include "graphics2d/ZFont.h"
#include "tests/labels/LabelTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using labels_test::text;
using scene_test::bgraWord;

class TextLabelTest : public labels_test::LabelTest {};

uint32_t wordAt(const ZBitmap* bitmap, int64_t x, int64_t y) {
  return reinterpret_cast<const uint32_t*>(bitmap->rowPointer(y))[x];
}

TEST_F(TextLabelTest, UnchangedValuesLeaveTheLabelClean) {
  const ZSmartPtr<ZGLTextLabel> label = makeLabel({0, 0, 40, 20});
  ZGLTextLabel* l = label.get();
  const ZSmartPtr<ZString> hello = text("Hello");
  ZGLTextLabel::applyText(l, hello.get());
  const ZSmartPtr<ZColor> red = ZColor::create(255, 0, 0, 255);
  ZGLTextLabel::setTextColor(l, red.get());
  const ZSmartPtr<ZBitmap> background = scene_test::solidBitmap(2, 2, scene_test::rgbaWord(0, 0, 255, 255));
  ZGLTextLabel::applyBackgroundBitmap(l, background.get());
  redraw(l);
  ASSERT_FALSE(l->contentDirty());

  struct Case {
    const char* what;
    std::function<void()> change;
    bool dirties;
  };
  const Case cases[] = {
      {"the same text", [&] { ZGLTextLabel::applyText(l, hello.get()); }, false},
      {"an equal string", [&] { ZGLTextLabel::applyText(l, text("Hello").get()); }, false},
      {"the same font", [&] { ZGLTextLabel::setFont(l, l->committedFont()); }, false},
      {"the same colour", [&] { ZGLTextLabel::setTextColor(l, red.get()); }, false},
      {"the same alignment", [&] { ZGLTextLabel::setAlignment(l, 2); }, false},
      {"the same line-break mode", [&] { ZGLTextLabel::setLineBreakMode(l, 0); }, false},
      {"the same text option", [&] { ZGLTextLabel::setTextOption(l, 0); }, false},
      {"the same background", [&] { ZGLTextLabel::applyBackgroundBitmap(l, background.get()); }, false},
      {"the zero text rectangle", [&] { ZGLTextLabel::applyTextRect(l, {}); }, false},
      {"another text", [&] { ZGLTextLabel::applyText(l, text("Hello!").get()); }, true},
      {"no text", [&] { ZGLTextLabel::applyText(l, nullptr); }, true},
      {"an equal colour object", [&] { ZGLTextLabel::setTextColor(l, ZColor::create(255, 0, 0, 255).get()); }, true},
      {"another alignment", [&] { ZGLTextLabel::setAlignment(l, 0); }, true},
      {"another text rectangle", [&] { ZGLTextLabel::applyTextRect(l, {1, 0, 0, 0}); }, true},
      {"a background colour", [&] { ZGLTextLabel::applyBackgroundColor(l, red.get()); }, true},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(l->contentDirty(), c.dirties) << c.what;
    redraw(l);
  }
}

TEST_F(TextLabelTest, AnEqualFontObjectReplacesTheFontAndItsScaledForm) {
  const ZSmartPtr<ZGLTextLabel> label = makeLabel({0, 0, 40, 20}, 2);
  const ZSmartPtr<ZFont> scaledBefore(label->scaledFont());
  const ZSmartPtr<ZFont> equal = ZFont::createDefaultFont(ZGLTextLabel::kDefaultFontSize);
  ASSERT_TRUE(ZObject::isEqualObjects(equal.get(), label->committedFont()));
  redraw(label.get());
  ZGLTextLabel::setFont(label.get(), equal.get());
  EXPECT_EQ(label->committedFont(), equal.get());
  EXPECT_NE(label->scaledFont(), scaledBefore.get());
  EXPECT_TRUE(label->contentDirty());
}

TEST_F(TextLabelTest, TheFontIsScaledByContentAndTextScale) {
  const ZSmartPtr<ZGLTextLabel> retina = makeLabel({0, 0, 40, 20}, 2);
  ASSERT_TRUE(retina->scaledFont());
  EXPECT_EQ(retina->scaledFont()->pointSize(), 32.0f);
  EXPECT_EQ(retina->committedFont()->pointSize(), 16.0f);

  // At scale 1 the label draws with its font object itself.
  const ZSmartPtr<ZGLTextLabel> plain = makeLabel({0, 0, 40, 20}, 1);
  EXPECT_EQ(plain->scaledFont(), plain->committedFont());

  plain->setTextScale(1.5f);
  commit();
  EXPECT_EQ(plain->scaledFont()->pointSize(), 24.0f);
  // Key 24 reads the scaled font and cannot be written through it.
  const ZSmartPtr<ZFont> read =
      m_manager->getProperty<ZFont>(plain.get(), ZGLTextLabel::kKeyScaledFont);
  EXPECT_EQ(read.get(), plain->scaledFont());
}

TEST_F(TextLabelTest, ACachedScaledFontIsUsedWhileItsSizeIsWithinATenth) {
  const ZSmartPtr<ZGLTextLabel> label = makeLabel({0, 0, 40, 20}, 2);
  struct Case {
    float cachedSize;
    bool used;
  };
  for (const Case c : {Case{31.95f, true}, Case{32.05f, true}, Case{31.85f, false}, Case{32.2f, false}}) {
    const ZSmartPtr<ZFont> cached = ZFont::createFontLike(label->committedFont(), c.cachedSize);
    m_manager->setProperty(label.get(), cached.get(), ZGLTextLabel::kKeyScaledFont);
    const ZSmartPtr<ZFont> font = ZGLTextLabel::currentScaledFont(label.get());
    ASSERT_TRUE(font);
    EXPECT_EQ(font.get() == cached.get(), c.used) << c.cachedSize;
    EXPECT_EQ(font->pointSize(), c.used ? c.cachedSize : 32.0f) << c.cachedSize;
    commit();
  }
  // Without a font there is nothing to scale.
  m_manager->setProperty(label.get(), nullptr, ZGLTextLabel::kKeyFont);
  EXPECT_FALSE(ZGLTextLabel::currentScaledFont(label.get()));
}

TEST_F(TextLabelTest, SizesAreDevicePixelsDividedByTheScaleRoundedUp) {
  const ZSmartPtr<ZGLTextLabel> label = makeLabel({0, 0, 100, 40}, 2);
  EXPECT_EQ(ZGLTextLabel::textSize(label.get()).width, 0);
  EXPECT_EQ(ZGLTextLabel::currentTextSize(label.get()).height, 0);

  // "Mouse" at 31 device points measures 101 × 37 pixels with the pinned
  // font: 50.5 × 18.5 points, rounded up.
  const ZSmartPtr<ZFont> font = ZFont::createDefaultFont(15.5f);
  ZGLTextLabel::setFont(label.get(), font.get());
  ASSERT_EQ(m_manager->measureText(text("Mouse").get(), label->scaledFont()).width, 101);
  ZGLTextLabel::setText(label.get(), text("Mouse").get());
  // The transaction view sees the text before the commit.
  EXPECT_EQ(ZGLTextLabel::textSize(label.get()).width, 0);
  const ZSize current = ZGLTextLabel::currentTextSize(label.get());
  EXPECT_EQ(current.width, 51);
  EXPECT_EQ(current.height, 19);
  commit();
  const ZSize committed = ZGLTextLabel::textSize(label.get());
  EXPECT_EQ(committed.width, 51);
  EXPECT_EQ(committed.height, 19);

  // Wrapping at words inside a narrow box gives more lines, never a wider
  // text than the box.
  ZGLTextLabel::setText(label.get(), text("Mouse Mouse Mouse").get());
  m_manager->setProperty(label.get(), ZNumber::numberWithInt(2).get(), ZGLTextLabel::kKeyLineBreakMode);
  const ZSize wrapped = ZGLTextLabel::sizeThatFits(label.get(), {60, 9999});
  EXPECT_LE(wrapped.width, 60);
  EXPECT_GE(wrapped.height, 3 * 18);
  commit();
  const ZSize committedWrapped = ZGLTextLabel::committedSizeThatFits(label.get(), {60, 9999});
  EXPECT_EQ(committedWrapped.width, wrapped.width);
  EXPECT_EQ(committedWrapped.height, wrapped.height);
}

TEST_F(TextLabelTest, ABackgroundBitmapIsDrawnUnscaledWithoutClearing) {
  const ZSmartPtr<ZGLTextLabel> label = makeLabel({0, 0, 10, 10}, 2);
  ZBitmap* canvas = label->committedBitmap();
  ASSERT_TRUE(canvas);
  ASSERT_EQ(canvas->size(), (ZIntSize{20, 20}));
  // Whatever the canvas held stays where the background does not reach.
  const uint32_t green = bgraWord(0, 255, 0, 255);
  ZBitmapCanvas::create(canvas)->fillRectBGRA(green, {0, 0, 20, 20});
  const ZSmartPtr<ZBitmap> background = scene_test::solidBitmap(4, 3, scene_test::rgbaWord(255, 0, 0, 255));
  ZGLTextLabel::applyBackgroundBitmap(label.get(), background.get());
  redraw(label.get());
  EXPECT_EQ(wordAt(canvas, 0, 0), bgraWord(0, 0, 255, 255));
  EXPECT_EQ(wordAt(canvas, 3, 2), bgraWord(0, 0, 255, 255));
  EXPECT_EQ(wordAt(canvas, 4, 2), green);
  EXPECT_EQ(wordAt(canvas, 3, 3), green);
  EXPECT_EQ(wordAt(canvas, 19, 19), green);

  // A background colour, or none, fills the whole canvas.
  ZGLTextLabel::applyBackgroundBitmap(label.get(), nullptr);
  ZGLTextLabel::applyBackgroundColor(label.get(), ZColor::white().get());
  redraw(label.get());
  EXPECT_EQ(wordAt(canvas, 19, 19), 0xFFFFFFFFu);
  ZGLTextLabel::applyBackgroundColor(label.get(), nullptr);
  redraw(label.get());
  EXPECT_EQ(wordAt(canvas, 19, 19), 0u);
}

// The canvas of a hint-like label: left-aligned wrapped text on pale yellow,
// once filling the layer and once in a text rectangle, at both scales.
TEST_F(TextLabelTest, LabelPixelsMatchTheirGoldens) {
  struct Case {
    const char* name;
    float scale;
    ZRect textRect;
  };
  const Case cases[] = {
      {"labels/whole_layer_scale1", 1, {}},
      {"labels/whole_layer_scale2", 2, {}},
      {"labels/text_rect_scale1", 1, {6, 4, 40, 9999}},
      {"labels/text_rect_scale2", 2, {6, 4, 40, 9999}},
  };
  for (const Case& c : cases) {
    const ZSmartPtr<ZGLTextLabel> label = makeLabel({0, 0, 64, 40}, c.scale);
    ZGLTextLabel::setFont(label.get(), ZFont::createDefaultFont(12).get());
    ZGLTextLabel::setAlignment(label.get(), 0);
    ZGLTextLabel::setLineBreakMode(label.get(), 2);
    ZGLTextLabel::applyBackgroundColor(label.get(), ZColor::create(255, 255, 199, 255).get());
    ZGLTextLabel::applyTextRect(label.get(), c.textRect);
    ZGLTextLabel::applyText(label.get(), text("Wrapped hint text").get());
    redraw(label.get());
    const ZBitmap* canvas = label->committedBitmap();
    ASSERT_TRUE(canvas);
    golden::expectMatchesGolden(c.name, canvas->size().width, canvas->size().height, canvas->data(),
                                canvas->bytesPerRow(), golden::PixelFormat::kBGRA8);
  }
}

}  // namespace
