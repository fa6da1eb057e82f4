#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/GoldenImage.h"
#include "Platform2DSupport.h"
#include "foundation/ZArray.h"
#include "foundation/ZAttributedString.h"
#include "foundation/ZDictionary.h"
#include "platform/CoreText/ZTextEngine.h"

namespace {

using platform2d::alphaAt;
using platform2d::makeBitmap;
using platform2d::makeFont;
using platform2d::pixel;
using platform2d::text;

constexpr double kUnlimited = 1000000;
// U+2588 FULL BLOCK: ink from the pen position (within a pixel) across the
// whole advance.
constexpr char kBlocks[] = "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588";

std::vector<uint8_t> bytesOf(const ZBitmap* bitmap) { return {bitmap->data(), bitmap->data() + bitmap->dataSize()}; }

// A run of rows holding ink, and the columns its ink covers.
struct Band {
  int64_t top = 0, bottom = 0;  // rows, bottom exclusive
  int64_t left = 0, right = 0;  // columns, right exclusive
};

std::vector<Band> inkBands(const ZBitmap* bitmap) {
  const ZIntSize size = bitmap->size();
  std::vector<Band> bands;
  bool inside = false;
  for (int64_t y = 0; y < size.height; ++y) {
    int64_t left = size.width, right = 0;
    for (int64_t x = 0; x < size.width; ++x)
      if (alphaAt(bitmap, x, y) > 0) {
        left = std::min(left, x);
        right = x + 1;
      }
    if (right > 0) {
      if (!inside) bands.push_back({y, y + 1, left, right});
      Band& band = bands.back();
      band.bottom = y + 1;
      band.left = std::min(band.left, left);
      band.right = std::max(band.right, right);
    }
    inside = right > 0;
  }
  return bands;
}

ZSmartPtr<ZColor> black() { return ZColor::create(0, 0, 0, 255); }

// --- Measuring.

TEST(ZTextDrawingTest, EmptyTextMeasuresZeroAndLeavesTheBitmapAlone) {
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZBitmapCairo> fresh = makeBitmap(0, 0);
  const ZSize size = fresh->suggestedTextSize(text("").get(), font.get(), 2, 100, 100);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  EXPECT_EQ(fresh->size(), (ZIntSize{0, 0}));
  EXPECT_FALSE(fresh->hasContext());

  ZSmartPtr<ZBitmapCairo> drawn = makeBitmap(20, 20);
  drawn->setFillColor(ZColor::create(1, 2, 3, 255).get());
  drawn->fillRect({0, 0, 20, 20});
  const std::vector<uint8_t> before = bytesOf(drawn.get());
  const ZSize again = drawn->suggestedTextSize(text("").get(), font.get(), 0, 100, 100);
  EXPECT_EQ(again.width, 0);
  EXPECT_EQ(again.height, 0);
  EXPECT_EQ(bytesOf(drawn.get()), before);
}

// Measuring on a bitmap without pixels gives it its first ones, as a
// measuring bitmap needs a context to lay text out in.
TEST(ZTextDrawingTest, MeasuringGivesABitmapWithoutPixelsItsFirstOnes) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(0, 0);
  const ZSize size =
      bitmap->suggestedTextSize(text("Hello").get(), makeFont("Helvetica", 0, 16).get(), 0, kUnlimited, kUnlimited);
  EXPECT_GT(size.width, 0);
  EXPECT_GT(size.height, 0);
  EXPECT_EQ(bitmap->size(), (ZIntSize{128, 128}));
  EXPECT_TRUE(bitmap->hasContext());
}

TEST(ZTextDrawingTest, ALongWordWrappedAtWordsStaysWithinTheWidth) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZString> word = text("Supercalifragilisticexpialidocious");
  const ZSize wrapped = bitmap->suggestedTextSize(word.get(), font.get(), 2, 50, kUnlimited);
  const ZSize line = bitmap->suggestedTextSize(word.get(), font.get(), 0, kUnlimited, kUnlimited);
  EXPECT_LE(wrapped.width, 50);
  EXPECT_GT(wrapped.width, 30);
  // Broken within the word over several lines, not cut off.
  EXPECT_GE(wrapped.height, 4 * line.height);
}

TEST(ZTextDrawingTest, TheSizeIsCappedAtTheLimitsAndRoundedUp) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  const ZSize natural = bitmap->suggestedTextSize(text("Hello world").get(), font.get(), 0, kUnlimited, kUnlimited);
  EXPECT_EQ(natural.width, std::ceil(natural.width));
  EXPECT_EQ(natural.height, std::ceil(natural.height));
  const ZSize capped = bitmap->suggestedTextSize(text("Hello world").get(), font.get(), 0, 20.5, 7.5);
  EXPECT_EQ(capped.width, 20.5);
  EXPECT_EQ(capped.height, 7.5);
}

// Limits come from layouts: one too large for the layout engine's integers
// means no limit, and one that is no size gives nothing to lay out in.
TEST(ZTextDrawingTest, LimitsOutsideTheLayoutEnginesRangeAreHandled) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZString> words = text("alpha beta gamma");
  const ZSize natural = bitmap->suggestedTextSize(words.get(), font.get(), 0, kUnlimited, kUnlimited);
  const ZSize huge = bitmap->suggestedTextSize(words.get(), font.get(), 2, 1e12, 1e12);
  EXPECT_EQ(huge.width, natural.width);
  EXPECT_EQ(huge.height, natural.height);
  for (double limit : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    const ZSize none = bitmap->suggestedTextSize(words.get(), font.get(), 2, limit, 100);
    EXPECT_EQ(none.width, 0) << limit;
    EXPECT_EQ(none.height, 0) << limit;
  }
}

struct LineBreakCase {
  int32_t code;
  bool wraps;
  PangoWrapMode wrap;
  PangoEllipsizeMode ellipsize;
};

class ZTextLineBreak : public testing::TestWithParam<LineBreakCase> {};

TEST_P(ZTextLineBreak, SelectsTheLayoutMode) {
  const LineBreakCase& c = GetParam();
  const ZTextEngine::LineBreak mode = ZTextEngine::lineBreak(c.code);
  EXPECT_EQ(mode.wraps, c.wraps);
  if (c.wraps) {
    EXPECT_EQ(mode.wrap, c.wrap);
  }
  EXPECT_EQ(mode.ellipsize, c.ellipsize);

  // And lays out as it says: wrapping gives several lines within the width,
  // clipping one line of the whole text cut at the width, truncation one line
  // within it.
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZString> words = text("alpha beta gamma delta epsilon");
  const ZSize line = bitmap->suggestedTextSize(text("alpha").get(), font.get(), 0, kUnlimited, kUnlimited);
  const ZSize size = bitmap->suggestedTextSize(words.get(), font.get(), c.code, 80, kUnlimited);
  EXPECT_LE(size.width, 80);
  if (c.ellipsize == PANGO_ELLIPSIZE_NONE && c.wraps) {
    EXPECT_GE(size.height, 3 * line.height);
  } else {
    EXPECT_EQ(size.height, line.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ZTextLineBreak,
                         testing::Values(LineBreakCase{0, false, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_NONE},
                                         LineBreakCase{1, true, PANGO_WRAP_CHAR, PANGO_ELLIPSIZE_NONE},
                                         LineBreakCase{2, true, PANGO_WRAP_WORD_CHAR, PANGO_ELLIPSIZE_NONE},
                                         LineBreakCase{3, true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_START},
                                         LineBreakCase{4, true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_END},
                                         LineBreakCase{5, true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_MIDDLE},
                                         LineBreakCase{6, true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_END},
                                         LineBreakCase{7, true, PANGO_WRAP_WORD, PANGO_ELLIPSIZE_END},
                                         LineBreakCase{8, true, PANGO_WRAP_WORD_CHAR, PANGO_ELLIPSIZE_NONE},
                                         LineBreakCase{-1, true, PANGO_WRAP_WORD_CHAR, PANGO_ELLIPSIZE_NONE}));

TEST(ZTextDrawingTest, AlignmentCodesSelectTheLayoutAlignment) {
  struct Case {
    int32_t code;
    PangoAlignment alignment;
    bool justify;
  };
  for (const Case& c :
       {Case{0, PANGO_ALIGN_LEFT, false}, Case{1, PANGO_ALIGN_RIGHT, false}, Case{2, PANGO_ALIGN_CENTER, false},
        Case{3, PANGO_ALIGN_LEFT, true}, Case{4, PANGO_ALIGN_LEFT, false}, Case{-2, PANGO_ALIGN_LEFT, false}}) {
    bool justify = !c.justify;
    EXPECT_EQ(ZTextEngine::alignment(c.code, &justify), c.alignment) << c.code;
    EXPECT_EQ(justify, c.justify) << c.code;
  }
}

// --- Drawing in a rectangle.

TEST(ZTextDrawingTest, CentreAlignmentCentresEveryLine) {
  for (int32_t mode : {0, 2}) {
    ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(200, 120);
    bitmap->setColor(black().get());
    const ZRect rect{20, 10, 150, 80};
    bitmap->drawTextInRect(text("II\nIIIIIIII\nIIII").get(), makeFont("Helvetica", 0, 16).get(), 2, mode, rect);
    const std::vector<Band> bands = inkBands(bitmap.get());
    ASSERT_EQ(bands.size(), 3u) << mode;
    // The frame is one pixel to the right of the rectangle.
    const double centre = rect.x + 1 + rect.width / 2;
    for (const Band& band : bands) EXPECT_NEAR((band.left + band.right) / 2.0, centre, 1.0) << mode;
    EXPECT_LT(bands[0].right - bands[0].left, bands[1].right - bands[1].left);
  }
}

TEST(ZTextDrawingTest, RightAlignmentEndsLinesAtTheFramesRightEdge) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(200, 60);
  bitmap->setColor(black().get());
  bitmap->drawTextInRect(text(kBlocks).get(), makeFont("Helvetica", 0, 16).get(), 1, 2, {10, 5, 180, 20});
  const std::vector<Band> bands = inkBands(bitmap.get());
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_NEAR(bands[0].right, 191, 1);
}

// The frame is the rectangle moved one pixel right and grown downward by the
// font size: a full block starts at its left edge, clipping stops at its
// right edge, and a line fits that the rectangle alone has no room for.
TEST(ZTextDrawingTest, TheFrameIsMovedRightAndGrownDownByTheFontSize) {
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(120, 120);
  bitmap->setColor(black().get());
  bitmap->drawTextInRect(text(kBlocks).get(), font.get(), 0, 0, {10, 10, 50, 4});
  std::vector<Band> bands = inkBands(bitmap.get());
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].left, 11);
  EXPECT_EQ(bands[0].right, 61);
  EXPECT_GE(bands[0].top, 10);

  // Two lines of height h fit in 2h; the rectangle itself is 16 shorter.
  const double lineHeight = bitmap->suggestedTextSize(text("x").get(), font.get(), 0, kUnlimited, kUnlimited).height;
  for (const auto& [height, lines] : {std::pair{2 * lineHeight - 16, 2u}, std::pair{2 * lineHeight - 18, 1u}}) {
    ZSmartPtr<ZBitmapCairo> lined = makeBitmap(120, 120);
    lined->setColor(black().get());
    lined->drawTextInRect(text("x\nx\nx").get(), font.get(), 0, 0, {10, 10, 50, height});
    EXPECT_EQ(inkBands(lined.get()).size(), lines) << height;
  }
}

// Rectangles come from layouts: one that is no size draws nothing, one too
// wide for the layout engine's integers lays the text out unwrapped.
TEST(ZTextDrawingTest, RectanglesWithoutARealSizeDrawNothing) {
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const ZRect& rect : {ZRect{0, 0, -30, 20}, ZRect{0, 0, nan, 20}, ZRect{0, 0, 50, -40}, ZRect{nan, 0, 50, 20}}) {
    ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(60, 40);
    bitmap->setColor(black().get());
    bitmap->drawTextInRect(text("Hello").get(), font.get(), 0, 2, rect);
    EXPECT_TRUE(inkBands(bitmap.get()).empty()) << rect.x << " " << rect.width << " " << rect.height;
  }
  ZSmartPtr<ZBitmapCairo> wide = makeBitmap(60, 40);
  wide->setColor(black().get());
  wide->drawTextInRect(text("Hello there").get(), font.get(), 0, 2, {0, 0, 1e12, 20});
  EXPECT_EQ(inkBands(wide.get()).size(), 1u);
}

TEST(ZTextDrawingTest, ABitmapWithoutDrawingDrawsNoText) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(20, 20, kZBitmapFormatRGB555);
  bitmap->setColor(black().get());
  bitmap->drawTextInRect(text("Hi").get(), makeFont("Helvetica", 0, 16).get(), 0, 0, {0, 0, 20, 20});
  bitmap->drawText(text("Hi").get(), makeFont("Helvetica", 0, 16).get(), 0, 15);
  EXPECT_EQ(bytesOf(bitmap.get()), std::vector<uint8_t>(20 * 20 * 2, 0));
}

// --- One line.

TEST(ZTextDrawingTest, DrawTextPutsTheBaselineAtThePoint) {
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(100, 60);
  bitmap->setColor(black().get());
  bitmap->drawText(text("\u2588").get(), font.get(), 10, 40);
  const std::vector<Band> bands = inkBands(bitmap.get());
  ASSERT_EQ(bands.size(), 1u);
  const ZRect bounds = bitmap->textImageBounds(text("\u2588").get(), font.get());
  // The bounds are y-up from the baseline.
  EXPECT_NEAR(bands[0].top, 40 - (bounds.y + bounds.height), 1);
  EXPECT_NEAR(bands[0].bottom, 40 - bounds.y, 1);
  EXPECT_NEAR(bands[0].left, 10, 1);
}

// The text matrix is the transform's 2D part placed at the point, its
// translation taken top-down: the text moves right by m12 and down by m13.
TEST(ZTextDrawingTest, DrawTextUnderATransformPlacesTheTextMatrixAtThePoint) {
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZBitmapCairo> plain = makeBitmap(100, 80);
  ZSmartPtr<ZBitmapCairo> moved = makeBitmap(100, 80);
  plain->setColor(black().get());
  moved->setColor(black().get());
  plain->drawText(text("Hi").get(), font.get(), 15, 47);
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 7, 0, 1};
  moved->setTransform(shift);
  moved->drawText(text("Hi").get(), font.get(), 10, 40);
  EXPECT_EQ(bytesOf(moved.get()), bytesOf(plain.get()));

  // Scaling by 2 doubles the ink.
  ZSmartPtr<ZBitmapCairo> scaled = makeBitmap(100, 80);
  scaled->setColor(black().get());
  const float twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  scaled->setTransform(twice);
  scaled->drawText(text("\u2588").get(), font.get(), 10, 60);
  const std::vector<Band> bands = inkBands(scaled.get());
  ASSERT_EQ(bands.size(), 1u);
  const ZRect bounds = scaled->textImageBounds(text("\u2588").get(), font.get());
  EXPECT_NEAR(bands[0].right - bands[0].left, 2 * bounds.width, 1.5);
}

TEST(ZTextDrawingTest, CharacterMetricsGiveTheInkWidthOfOneCharacter) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  int32_t first = 7, third = 7;
  float width = 0;
  bitmap->characterMetrics('W', font.get(), &first, &width, &third);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(third, 0);
  EXPECT_FLOAT_EQ(width, static_cast<float>(bitmap->textImageBounds(text("W").get(), font.get()).width));
  EXPECT_GT(width, 10);
  // Not a character: nothing to measure.
  for (uint32_t code : {0xD800u, 0x110000u, 0xFFFFFFFFu}) {
    bitmap->characterMetrics(code, font.get(), &first, &width, &third);
    EXPECT_EQ(width, 0) << code;
  }
}

TEST(ZTextDrawingTest, GlyphAdvancesHaveOneWidthPerGlyphWithoutLigatures) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZTRawArray<double> advances;
  advances.append(99);
  bitmap->glyphAdvances(text("ffi fl").get(), font.get(), advances);
  ASSERT_EQ(advances.count(), 6u);
  EXPECT_EQ(advances[0], advances[1]);
  for (uint64_t i = 0; i < advances.count(); ++i) EXPECT_GT(advances[i], 0) << i;
  bitmap->glyphAdvances(nullptr, font.get(), advances);
  EXPECT_EQ(advances.count(), 0u);
}

TEST(ZTextDrawingTest, AttributedTextTakesColoursAndFontsFromItsRuns) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(200, 40);
  ZSmartPtr<ZString> string = text("\u2588\u2588\u2588\u2588\u2588\u2588");
  const ZRange runs[2] = {{0, 3}, {3, 3}};
  ZSmartPtr<ZMutableArray> attributes = ZMutableArray::create();
  attributes->addObject(
      ZDictionary::createWithObjectForKey(ZColor::create(255, 0, 0, 255).get(), text("CTForegroundColor").get()).get());
  attributes->addObject(
      ZDictionary::createWithObjectForKey(makeFont("Helvetica", 1, 24).get(), text("NSFont").get()).get());
  ZSmartPtr<ZAttributedString> attributed = ZAttributedString::create(string.get(), runs, 2, attributes.get());
  ASSERT_TRUE(attributed);
  bitmap->drawAttributedText(attributed.get(), 5, 30);
  const std::vector<Band> bands = inkBands(bitmap.get());
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(pixel(bitmap.get(), 8, 26), 0xFFFF0000u);
  // The second run is black, in the larger font: taller than the first.
  const int64_t lastColumn = bands[0].right - 3;
  EXPECT_EQ(pixel(bitmap.get(), lastColumn, 26), 0xFF000000u);
  int64_t redTop = 40, blackTop = 40;
  for (int64_t y = 39; y >= 0; --y) {
    if (alphaAt(bitmap.get(), 8, y)) redTop = y;
    if (alphaAt(bitmap.get(), lastColumn, y)) blackTop = y;
  }
  EXPECT_LT(blackTop, redTop);
}

TEST(ZTextDrawingTest, MeasuringFromSeveralThreadsAgrees) {
  ZSmartPtr<ZFontFT> font = makeFont("Helvetica", 0, 16);
  ZSmartPtr<ZString> words = text("alpha beta gamma delta epsilon");
  const ZSize expected = makeBitmap(1, 1)->suggestedTextSize(words.get(), font.get(), 2, 90, kUnlimited);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
      for (int i = 0; i < 50; ++i) {
        ZSmartPtr<ZFontFT> own = makeFont("Helvetica", t & 1, 16);
        const ZSize size = bitmap->suggestedTextSize(words.get(), (t & 1 ? font : own).get(), 2, 90, kUnlimited);
        if (size.width != expected.width || size.height != expected.height) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// --- Exact pictures and numbers under the pinned fonts.

TEST(ZTextDrawingTest, TextInRectanglesMatchesItsGolden) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(240, 200);
  platform2d::fillWhite(bitmap.get());
  ZSmartPtr<ZFontFT> regular = makeFont("Helvetica", 0, 14);
  ZSmartPtr<ZFontFT> bold = makeFont("Helvetica", 1, 16);
  bitmap->setColor(black().get());
  bitmap->drawTextInRect(text("Left aligned text that wraps at words").get(), regular.get(), 0, 2, {4, 4, 110, 30});
  bitmap->drawTextInRect(text("Centred text that wraps").get(), bold.get(), 2, 2, {120, 4, 110, 30});
  bitmap->setColor(ZColor::create(0, 80, 200, 255).get());
  bitmap->drawTextInRect(text("Right aligned").get(), regular.get(), 1, 0, {4, 70, 225, 10});
  bitmap->drawTextInRect(text("Truncated in the middle of a long line").get(), regular.get(), 0, 5, {4, 100, 150, 10});
  bitmap->drawTextInRect(text("Truncated at the head of a long line").get(), regular.get(), 0, 3, {4, 125, 150, 10});
  bitmap->setColor(ZColor::create(200, 0, 0, 128).get());
  bitmap->drawTextInRect(text("Justified text over several lines of a paragraph").get(), regular.get(), 3, 2,
                         {4, 150, 230, 30});
  golden::expectMatchesGolden("platform2d/text_in_rect", 240, 200, bitmap->data(), bitmap->bytesPerRow(),
                              golden::PixelFormat::kBGRA8);
}

TEST(ZTextDrawingTest, LinesOfTextMatchTheirGolden) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(200, 90);
  platform2d::fillWhite(bitmap.get());
  bitmap->setColor(black().get());
  bitmap->drawText(text("Helvetica 16 \u00e9\u00df").get(), makeFont("Helvetica", 0, 16).get(), 5, 22);
  bitmap->drawText(text("Bold 20").get(), makeFont("Helvetica", 1, 20).get(), 5, 50);
  const float rotated[16] = {0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bitmap->setTransform(rotated);
  bitmap->setColor(ZColor::create(0, 120, 0, 255).get());
  bitmap->drawText(text("Turned").get(), makeFont("Helvetica", 0, 14).get(), 120, 80);
  golden::expectMatchesGolden("platform2d/text_lines", 200, 90, bitmap->data(), bitmap->bytesPerRow(),
                              golden::PixelFormat::kBGRA8);
}

nlohmann::json metricsOf(ZBitmapCairo* bitmap, const char* family, int32_t traits, float size) {
  ZSmartPtr<ZFontFT> font = makeFont(family, traits, size, true);
  nlohmann::json out;
  out["font"] = {{"widthOfW", font->widthOfW()},
                 {"lineHeight", font->lineHeight()},
                 {"descent", font->descent()},
                 {"capHeight", font->capHeight()},
                 {"xHeight", font->xHeight()}};
  const char* texts[] = {"Hello, world",
                         "The quick brown fox jumps over the lazy dog",
                         "ffi fl",
                         "\u00c5ngstr\u00f6m \u00e9t\u00e9",
                         "Line one\nLine two",
                         "W"};
  for (const char* sample : texts) {
    ZSmartPtr<ZString> string = text(sample);
    nlohmann::json entry;
    for (int32_t mode = 0; mode < 8; ++mode) {
      const ZSize fits = bitmap->suggestedTextSize(string.get(), font.get(), mode, 120, 60);
      entry["suggested"].push_back({fits.width, fits.height});
    }
    const ZSize natural = bitmap->suggestedTextSize(string.get(), font.get(), 0, kUnlimited, kUnlimited);
    entry["natural"] = {natural.width, natural.height};
    const ZRect bounds = bitmap->textImageBounds(string.get(), font.get());
    entry["imageBounds"] = {bounds.x, bounds.y, bounds.width, bounds.height};
    ZTRawArray<double> advances;
    bitmap->glyphAdvances(string.get(), font.get(), advances);
    for (uint64_t i = 0; i < advances.count(); ++i) entry["advances"].push_back(advances[i]);
    out["texts"][sample] = entry;
  }
  int32_t first = 0, third = 0;
  float width = 0;
  bitmap->characterMetrics('g', font.get(), &first, &width, &third);
  out["characterWidthOfG"] = width;
  return out;
}

TEST(ZTextDrawingTest, MeasurementsMatchTheirGolden) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(1, 1);
  nlohmann::json actual;
  actual["Helvetica 16"] = metricsOf(bitmap.get(), "Helvetica", 0, 16);
  actual["Helvetica bold 14"] = metricsOf(bitmap.get(), "Helvetica", 1, 14);
  actual["Helvetica 9.5"] = metricsOf(bitmap.get(), "Helvetica", 0, 9.5f);

  const golden::Folders folders = golden::Folders::fromEnvironment();
  const std::string path = folders.goldens + "/platform2d/text_metrics.json";
  if (folders.update) {
    std::ofstream(path) << actual.dump(2) << "\n";
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no golden at " << path;
  const nlohmann::json expected = nlohmann::json::parse(in);
  EXPECT_EQ(actual, expected) << nlohmann::json::diff(expected, actual).dump(2);
}

}  // namespace
