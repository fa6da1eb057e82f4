#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "../support/GoldenImage.h"
#include "Platform2DSupport.h"
#include "foundation/ZArray.h"
#include "graphics2d/ZBitmapImage.h"
#include "graphics2d/ZBitmapPlatform.h"

namespace {

using platform2d::alphaAt;
using platform2d::makeBitmap;
using platform2d::pixel;

constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;

ZSmartPtr<ZColor> red() { return ZColor::create(255, 0, 0, 255); }
ZSmartPtr<ZColor> blue() { return ZColor::create(0, 0, 255, 255); }

// The column-major matrix of a 2D affine map x' = a x + c y + tx,
// y' = b x + d y + ty.
std::vector<float> affine(float a, float b, float c, float d, float tx, float ty) {
  return {a, b, 0, 0, c, d, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
}

std::vector<uint8_t> bytesOf(const ZBitmap* bitmap) { return {bitmap->data(), bitmap->data() + bitmap->dataSize()}; }

// --- Creation and memory.

TEST(ZBitmapCairoTest, IsTheRegisteredPlatformBitmapWithItsCasts) {
  ZSmartPtr<ZBitmap> bitmap = ZBitmap::createPlatform(kZBitmapFormatBGRA32, nullptr);
  ASSERT_TRUE(bitmap);
  EXPECT_STREQ(bitmap->className(), "ZBitmapCairo");
  EXPECT_NE(bitmap->castTo(ZBitmapPlatform::kClassName), nullptr);
  EXPECT_NE(bitmap->castTo(MBitmapDrawing::kClassName), nullptr);
  EXPECT_NE(bitmap->castTo(ZBitmap::kClassName), nullptr);
  EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0}));
  EXPECT_EQ(bitmap->data(), nullptr);
  EXPECT_EQ(bitmap->pixelFormat(), kZBitmapFormatBGRA32);
}

struct FormatCase {
  ZBitmapFormat format;
  int32_t resizeResult;
  int64_t bytesPerPixel;
  bool hasPixels;
  bool hasDrawing;
};

class ZBitmapCairoFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ZBitmapCairoFormat, HasPixelsAndDrawingAsItsFormatAllows) {
  const FormatCase& c = GetParam();
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(0, 0, c.format);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bitmap->resize(7, 3), c.resizeResult);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("unsupported format") != std::string::npos, c.format == kZBitmapFormatRGBA32);
  EXPECT_EQ(bitmap->size(), (ZIntSize{7, 3}));
  EXPECT_EQ(bitmap->bytesPerPixel(), c.bytesPerPixel);
  EXPECT_EQ(bitmap->bytesPerRow(), 7 * c.bytesPerPixel);
  EXPECT_EQ(bitmap->data() != nullptr, c.hasPixels);
  EXPECT_EQ(bitmap->dataSize(), c.hasPixels ? 7 * 3 * c.bytesPerPixel : 0);
  EXPECT_EQ(bitmap->hasContext(), c.hasDrawing);
  if (!c.hasPixels) return;
  // New pixels are clear, and a bitmap without drawing stays so.
  std::vector<uint8_t> zeros(static_cast<size_t>(bitmap->dataSize()), 0);
  EXPECT_EQ(bytesOf(bitmap.get()), zeros);
  bitmap->setFillColor(red().get());
  bitmap->fillRect({0, 0, 7, 3});
  EXPECT_EQ(bytesOf(bitmap.get()) != zeros, c.hasDrawing);
}

INSTANTIATE_TEST_SUITE_P(Formats, ZBitmapCairoFormat,
                         testing::Values(FormatCase{kZBitmapFormatBGRA32, 0, 4, true, true},
                                         FormatCase{kZBitmapFormatRGB555, 0, 2, true, false},
                                         FormatCase{kZBitmapFormatRGBA32, -1, 4, false, false},
                                         FormatCase{kZBitmapFormatRGB565, -1, 4, false, false}));

// Sizes reach the bitmap from layouts and peers: one beyond what can be had is
// refused cleanly and leaves an empty bitmap that draws nothing.
TEST(ZBitmapCairoTest, RefusesSizesItCannotHold) {
  const ZIntSize refused[] = {{-1, 4},        {4, -1},        {40000, 1},     {1, 40000},
                              {32767, 32767}, {INT64_MAX, 1}, {1, INT64_MAX}, {INT64_MIN, 1}};
  for (const ZIntSize& size : refused) {
    ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(4, 4);
    EXPECT_EQ(bitmap->resize(size.width, size.height), -1) << size.width << "x" << size.height;
    EXPECT_EQ(bitmap->size(), (ZIntSize{0, 0}));
    EXPECT_EQ(bitmap->data(), nullptr);
    EXPECT_EQ(bitmap->dataSize(), 0);
    EXPECT_FALSE(bitmap->hasContext());
    bitmap->fillRect({0, 0, 4, 4});
    bitmap->addCircle(1, 1, 1);
    bitmap->fillPath();
  }
}

TEST(ZBitmapCairoTest, DrawingBeforeTheFirstResizeDoesNothing) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(0, 0);
  bitmap->setFillColor(red().get());
  bitmap->setLineWidth(3);
  bitmap->fillRect({0, 0, 4, 4});
  bitmap->fillCircle(2, 2, 2);
  bitmap->moveTo(0, 0);
  bitmap->lineTo(3, 3);
  bitmap->strokePath();
  bitmap->drawText(platform2d::text("x").get(), nullptr, 0, 0);
  EXPECT_EQ(bitmap->data(), nullptr);
  EXPECT_EQ(bitmap->lineWidth(), 3);
}

TEST(ZBitmapCairoTest, ResizeClearsThePixelsAndThePathButKeepsLineWidthAndTransform) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(20, 20);
  bitmap->setFillColor(red().get());
  bitmap->setLineWidth(3);
  const std::vector<float> shifted = affine(1, 0, 0, 1, 2, 0);
  bitmap->setTransform(shifted.data());
  bitmap->addRect({0, 0, 20, 20});
  bitmap->fillPath();
  ASSERT_EQ(pixel(bitmap.get(), 10, 10), kOpaqueRed);

  ASSERT_EQ(bitmap->resize(20, 20), 0);
  EXPECT_EQ(bytesOf(bitmap.get()), std::vector<uint8_t>(20 * 20 * 4, 0));
  EXPECT_EQ(bitmap->lineWidth(), 3);
  EXPECT_TRUE(bitmap->isTransformSet());
  // The path is gone, and the fill colour is the context's default again.
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 10, 10), 0u);
  bitmap->fillRect({0, 0, 20, 20});
  EXPECT_EQ(pixel(bitmap.get(), 10, 10), 0xFF000000u);
}

TEST(ZBitmapCairoTest, CopyHasTheSamePixelsInMemoryOfItsOwn) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(9, 5);
  bitmap->setFillColor(red().get());
  bitmap->fillRect({2, 1, 3, 2});
  ZSmartPtr<ZBitmapCairo> copy = zCast<ZBitmapCairo>(bitmap->copy());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->pixelFormat(), kZBitmapFormatBGRA32);
  EXPECT_EQ(copy->size(), bitmap->size());
  EXPECT_EQ(bytesOf(copy.get()), bytesOf(bitmap.get()));
  EXPECT_NE(copy->data(), bitmap->data());
  EXPECT_TRUE(copy->hasContext());
}

// The surface's alpha is premultiplied; an exported image's is straight.
TEST(ZBitmapCairoTest, ExportsStraightAlphaFromPremultipliedPixels) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(2, 1);
  bitmap->setFillColor(ZColor::create(255, 0, 0, 128).get());
  bitmap->fillRect({0, 0, 1, 1});
  EXPECT_EQ(pixel(bitmap.get(), 0, 0), 0x80800000u);
  ZSmartPtr<ZBitmapImage> image = bitmap->createImage();
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->isBGRA());
  EXPECT_EQ(image->width(), 2);
  const uint8_t* bytes = image->row(0);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 0, 255, 128, 0, 0, 0, 0}));
}

// --- Coordinates: top-left in, memory rows as a bottom-up context draws them.

TEST(ZBitmapCairoTest, FillRectColoursTheTopRowsOfMemory) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(100, 100);
  bitmap->setFillColor(red().get());
  bitmap->fillRect({0, 0, 10, 10});
  for (int64_t y = 0; y < 12; ++y)
    for (int64_t x = 0; x < 12; ++x)
      EXPECT_EQ(pixel(bitmap.get(), x, y), x < 10 && y < 10 ? kOpaqueRed : 0u) << x << "," << y;
}

TEST(ZBitmapCairoTest, ACircleOfThePathIsCentredOnItsMemoryRow) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(100, 100);
  bitmap->setFillColor(red().get());
  bitmap->addCircle(50, 10, 5);
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 50, 10), kOpaqueRed);
  EXPECT_EQ(pixel(bitmap.get(), 49, 9), kOpaqueRed);
  // Mirror images about the line between rows 9 and 10, but for the
  // rasteriser's sampling.
  for (int64_t k = 0; k < 7; ++k)
    EXPECT_NEAR(alphaAt(bitmap.get(), 50, 9 - k), alphaAt(bitmap.get(), 50, 10 + k), 4) << k;
  EXPECT_EQ(alphaAt(bitmap.get(), 50, 4), 0);
  EXPECT_EQ(alphaAt(bitmap.get(), 50, 15), 0);
}

// Angles are those of the bottom-up space: 0 to π/2 counter-clockwise is the
// quadrant above and to the right of the centre as seen in the image.
TEST(ZBitmapCairoTest, ArcsTurnAsInABottomUpSpace) {
  struct Case {
    bool clockwise;
    bool upperRight, lowerRight, upperLeft;
  };
  for (const Case& c : {Case{false, true, false, false}, Case{true, false, true, true}}) {
    ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(100, 100);
    bitmap->setFillColor(red().get());
    bitmap->moveTo(50, 50);
    bitmap->addArc(c.clockwise, 50, 50, 20, 0, static_cast<float>(std::numbers::pi / 2));
    bitmap->closePath();
    bitmap->fillPath();
    EXPECT_EQ(pixel(bitmap.get(), 60, 40) == kOpaqueRed, c.upperRight) << c.clockwise;
    EXPECT_EQ(pixel(bitmap.get(), 60, 60) == kOpaqueRed, c.lowerRight) << c.clockwise;
    EXPECT_EQ(pixel(bitmap.get(), 40, 40) == kOpaqueRed, c.upperLeft) << c.clockwise;
  }
}

// --- Rounded rectangles.

// The alpha down the middle of the top edge of a stroked rounded rectangle.
std::vector<uint8_t> topEdgeAlphas(float lineWidth, const ZRect& rect) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(40, 40);
  bitmap->setStrokeColor(red().get());
  bitmap->setLineWidth(lineWidth);
  bitmap->strokeRoundedRect(rect, 4);
  std::vector<uint8_t> alphas;
  for (int64_t y = 7; y < 14; ++y) alphas.push_back(alphaAt(bitmap.get(), 20, y));
  return alphas;
}

TEST(ZBitmapCairoTest, RoundedRectEdgesSitOnHalfPixelsForOddLineWidths) {
  // Rows 7 to 13: a one-pixel line on row 10 exactly, the rectangle's own
  // edge (10.3) rounded first; a two-pixel line on rows 9 and 10; a
  // three-pixel line on rows 9 to 11.
  EXPECT_EQ(topEdgeAlphas(1, {10.3, 10.3, 20, 20}), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0}));
  EXPECT_EQ(topEdgeAlphas(2, {10, 10, 20, 20}), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0}));
  EXPECT_EQ(topEdgeAlphas(3, {9.6, 9.6, 20, 20}), (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0}));
}

TEST(ZBitmapCairoTest, ARoundedRectWithRadiusZeroIsThePlainRectangle) {
  const ZRect rect{10.25, 10.5, 20.5, 7.25};
  ZSmartPtr<ZBitmapCairo> rounded = makeBitmap(40, 40);
  ZSmartPtr<ZBitmapCairo> plain = makeBitmap(40, 40);
  for (ZBitmapCairo* bitmap : {rounded.get(), plain.get()}) {
    bitmap->setFillColor(red().get());
    bitmap->setStrokeColor(blue().get());
    bitmap->setLineWidth(1);
  }
  rounded->fillRoundedRect(rect, 0);
  rounded->strokeRoundedRect(rect, 0);
  plain->fillRect(rect);
  plain->strokeRect(rect);
  EXPECT_EQ(bytesOf(rounded.get()), bytesOf(plain.get()));
  // Snapping would have moved the edge: the fractional left column is partly
  // covered.
  EXPECT_GT(alphaAt(plain.get(), 10, 14), 0);
  EXPECT_LT(pixel(plain.get(), 10, 14), kOpaqueBlue);
}

TEST(ZBitmapCairoTest, ARoundedRectCutsItsCorners) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(40, 40);
  bitmap->setFillColor(red().get());
  bitmap->fillRoundedRect({10, 10, 20, 20}, 6);
  EXPECT_EQ(pixel(bitmap.get(), 20, 10), kOpaqueRed);
  EXPECT_EQ(pixel(bitmap.get(), 10, 20), kOpaqueRed);
  EXPECT_EQ(alphaAt(bitmap.get(), 10, 10), 0);
  EXPECT_EQ(alphaAt(bitmap.get(), 29, 29), 0);
}

// --- The current path.

TEST(ZBitmapCairoTest, ThePathOutlivesFillsAndStrokesUntilReset) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(40, 40);
  bitmap->addRect({10, 10, 10, 10});
  bitmap->setFillColor(red().get());
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 15, 15), kOpaqueRed);
  // A figure drawn in between has a path of its own.
  bitmap->fillRect({30, 30, 5, 5});
  bitmap->setFillColor(blue().get());
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 15, 15), kOpaqueBlue);
  EXPECT_EQ(pixel(bitmap.get(), 32, 32), kOpaqueRed);
  // Strokes draw the same outline.
  bitmap->setStrokeColor(red().get());
  bitmap->setLineWidth(2);
  bitmap->strokePath();
  EXPECT_EQ(pixel(bitmap.get(), 10, 15), kOpaqueRed);
  EXPECT_EQ(pixel(bitmap.get(), 15, 15), kOpaqueBlue);
  // Further figures accumulate.
  bitmap->addRect({0, 0, 4, 4});
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 2, 2), kOpaqueBlue);

  bitmap->resetPath();
  bitmap->setFillColor(ZColor::create(0, 255, 0, 255).get());
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 15, 15), kOpaqueBlue);
  EXPECT_EQ(pixel(bitmap.get(), 2, 2), kOpaqueBlue);
}

// --- Gradients.

struct GradientCase {
  ZPoint start, end;
  // The red and blue channels of the top and bottom rows of the box.
  bool topBlue, bottomRed;
};

TEST(ZBitmapCairoTest, GradientUnitCoordinatesAreBottomUp) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(20, 20);
  bitmap->addRect({0, 0, 20, 10});
  ZSmartPtr<ZMutableArray> colors = ZMutableArray::create();
  colors->addObject(red().get());
  colors->addObject(blue().get());
  const float locations[2] = {0, 1};
  bitmap->fillPathWithGradient({0, 0}, {0, 1}, colors.get(), locations);
  const uint32_t top = pixel(bitmap.get(), 5, 0);
  const uint32_t bottom = pixel(bitmap.get(), 5, 9);
  // Red at the start (the bottom edge as seen), blue at the end (the top).
  EXPECT_GT(top & 0xFF, 0xF0u);
  EXPECT_LT(top >> 16 & 0xFF, 0x10u);
  EXPECT_GT(bottom >> 16 & 0xFF, 0xF0u);
  EXPECT_LT(bottom & 0xFF, 0x10u);
  // Clipped to the path, and the path stays.
  EXPECT_EQ(pixel(bitmap.get(), 5, 10), 0u);
  bitmap->setFillColor(ZColor::create(0, 255, 0, 255).get());
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 5, 0), 0xFF00FF00u);
}

TEST(ZBitmapCairoTest, GradientDoesNotExtendBeyondItsEnds) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(20, 20);
  bitmap->addRect({0, 0, 20, 20});
  ZSmartPtr<ZMutableArray> colors = ZMutableArray::create();
  colors->addObject(red().get());
  colors->addObject(blue().get());
  const float locations[2] = {0, 1};
  bitmap->fillPathWithGradient({0.25, 0.5}, {0.75, 0.5}, colors.get(), locations);
  EXPECT_EQ(pixel(bitmap.get(), 2, 10), 0u);
  EXPECT_EQ(pixel(bitmap.get(), 17, 10), 0u);
  EXPECT_EQ(alphaAt(bitmap.get(), 10, 10), 255);
}

// --- Transform.

TEST(ZBitmapCairoTest, TheIdentityLeavesTheTransformUnset) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(4, 4);
  const std::vector<float> identity = affine(1, 0, 0, 1, 0, 0);
  bitmap->setTransform(identity.data());
  EXPECT_FALSE(bitmap->isTransformSet());
  std::vector<float> almost = identity;
  almost[14] = 1;  // outside the 2D part, yet not the identity
  bitmap->setTransform(almost.data());
  EXPECT_TRUE(bitmap->isTransformSet());
  bitmap->setTransform(identity.data());
  EXPECT_FALSE(bitmap->isTransformSet());
}

struct TransformCase {
  const char* name;
  std::vector<float> matrix;
  ZRect drawn;
  // The memory rectangle that ends up filled.
  ZIntRect filled;
};

class ZBitmapCairoTransform : public testing::TestWithParam<TransformCase> {};

// The matrix acts in the bottom-up space: seen from memory it is conjugated
// by the y flip.
TEST_P(ZBitmapCairoTransform, FiguresAreDrawnUnderTheBottomUpMatrix) {
  const TransformCase& c = GetParam();
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(100, 100);
  bitmap->setFillColor(red().get());
  bitmap->setTransform(c.matrix.data());
  bitmap->fillRect(c.drawn);
  for (int64_t y = 0; y < 100; ++y)
    for (int64_t x = 0; x < 100; ++x) {
      const bool inside =
          x >= c.filled.x && x < c.filled.x + c.filled.width && y >= c.filled.y && y < c.filled.y + c.filled.height;
      ASSERT_EQ(pixel(bitmap.get(), x, y), inside ? kOpaqueRed : 0u) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, ZBitmapCairoTransform,
                         testing::Values(
                             // Up by 3 in the bottom-up space is up in the image too.
                             TransformCase{"translate", affine(1, 0, 0, 1, 5, 3), {0, 10, 10, 10}, {5, 7, 10, 10}},
                             // Scaling about the bottom-left corner.
                             TransformCase{"scale", affine(2, 0, 0, 2, 0, 0), {0, 90, 10, 10}, {0, 80, 20, 20}},
                             // A quarter turn about the bottom-left corner maps x up to y up.
                             TransformCase{"rotate", affine(0, 1, -1, 0, 20, 0), {0, 90, 10, 10}, {10, 90, 10, 10}}),
                         [](const testing::TestParamInfo<TransformCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ZBitmapCairoTest, ThePathIsFilledUnderTheTransformButBuiltWithoutIt) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(100, 100);
  bitmap->setFillColor(red().get());
  const std::vector<float> up = affine(1, 0, 0, 1, 0, 20);
  bitmap->setTransform(up.data());
  bitmap->addRect({0, 50, 10, 10});
  bitmap->fillPath();
  EXPECT_EQ(pixel(bitmap.get(), 5, 35), kOpaqueRed);
  EXPECT_EQ(pixel(bitmap.get(), 5, 55), 0u);
}

// A matrix that squashes everything (an animated scale reaching 0) covers no
// pixel, and must not leave the bitmap unable to draw afterwards.
TEST(ZBitmapCairoTest, ADegenerateTransformDrawsNothingAndLaterDrawingWorks) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(10, 10);
  bitmap->setFillColor(red().get());
  const std::vector<float> flat = affine(0, 0, 0, 0, 0, 0);
  bitmap->setTransform(flat.data());
  bitmap->fillRect({0, 0, 10, 10});
  bitmap->addRect({0, 0, 10, 10});
  bitmap->fillPath();
  bitmap->drawText(platform2d::text("x").get(), platform2d::makeFont("Helvetica", 0, 12).get(), 1, 8);
  EXPECT_EQ(bytesOf(bitmap.get()), std::vector<uint8_t>(400, 0));
  const std::vector<float> identity = affine(1, 0, 0, 1, 0, 0);
  bitmap->setTransform(identity.data());
  bitmap->fillRect({0, 0, 10, 10});
  EXPECT_EQ(pixel(bitmap.get(), 5, 5), kOpaqueRed);
}

// --- Line style.

TEST(ZBitmapCairoTest, DashesBreakAStrokedLine) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(20, 4);
  bitmap->setStrokeColor(red().get());
  bitmap->setLineWidth(2);
  const float dash[2] = {4, 4};
  bitmap->setLineDash(dash, 2);
  bitmap->drawLine(0, 2, 20, 2);
  EXPECT_EQ(pixel(bitmap.get(), 2, 2), kOpaqueRed);
  EXPECT_EQ(pixel(bitmap.get(), 6, 2), 0u);
  EXPECT_EQ(pixel(bitmap.get(), 10, 2), kOpaqueRed);
}

// Cairo takes some patterns as an error that ends all drawing on the
// context; such a pattern draws solid lines instead.
TEST(ZBitmapCairoTest, APatternWithoutLengthsDrawsSolidAndDrawingGoesOn) {
  const std::vector<std::vector<float>> patterns = {{0, 0}, {-1, 4}, {4, NAN}, {}};
  for (const std::vector<float>& pattern : patterns) {
    ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(20, 4);
    bitmap->setStrokeColor(red().get());
    bitmap->setLineWidth(2);
    bitmap->setLineDash(pattern.data(), static_cast<int32_t>(pattern.size()));
    bitmap->drawLine(0, 2, 20, 2);
    for (int64_t x = 0; x < 20; ++x) EXPECT_EQ(pixel(bitmap.get(), x, 2), kOpaqueRed) << x;
    bitmap->setFillColor(blue().get());
    bitmap->fillRect({0, 0, 1, 1});
    EXPECT_EQ(pixel(bitmap.get(), 0, 0), kOpaqueBlue);
  }
}

TEST(ZBitmapCairoTest, ANegativeLineWidthIsStoredButDrawsTheThinnestLine) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(10, 10);
  bitmap->setStrokeColor(red().get());
  bitmap->setLineWidth(-3);
  EXPECT_EQ(bitmap->lineWidth(), -3);
  bitmap->drawLine(0, 5, 10, 5);
  bitmap->setFillColor(blue().get());
  bitmap->fillRect({0, 0, 1, 1});
  EXPECT_EQ(pixel(bitmap.get(), 0, 0), kOpaqueBlue);
}

// --- Every kind of figure at once, as a regression net beside the checks
// above.

TEST(ZBitmapCairoTest, FiguresMatchTheirGolden) {
  ZSmartPtr<ZBitmapCairo> bitmap = makeBitmap(160, 120);
  platform2d::fillWhite(bitmap.get());
  bitmap->setFillColor(ZColor::create(40, 120, 220, 255).get());
  bitmap->setStrokeColor(ZColor::create(20, 20, 20, 255).get());
  bitmap->setLineWidth(1);
  bitmap->fillRoundedRect({8, 8, 60, 30}, 8);
  bitmap->strokeRoundedRect({8, 8, 60, 30}, 8);
  bitmap->setLineWidth(3);
  bitmap->setStrokeColor(ZColor::create(200, 40, 40, 200).get());
  bitmap->strokeCircle(110, 24, 16);
  bitmap->fillCircle(140, 24, 6);
  bitmap->strokeArc(true, 110, 24, 8, 0, static_cast<float>(std::numbers::pi / 2));
  const float dash[2] = {6, 3};
  bitmap->setLineDash(dash, 2);
  bitmap->setLineWidth(2);
  bitmap->drawLine(8, 50, 150, 60);
  bitmap->setLineDash(nullptr, 0);
  bitmap->setFillColor(ZColor::create(250, 200, 40, 255).get());
  bitmap->fillAndStrokeRect({10, 70, 40, 40});

  bitmap->addRoundedRect({60, 70, 90, 40}, 10);
  ZSmartPtr<ZMutableArray> colors = ZMutableArray::create();
  colors->addObject(ZColor::create(255, 255, 255, 255).get());
  colors->addObject(ZColor::create(0, 150, 80, 255).get());
  colors->addObject(ZColor::create(0, 40, 20, 255).get());
  const float locations[3] = {0, 0.6f, 1};
  bitmap->fillPathWithGradient({0, 0}, {1, 1}, colors.get(), locations);
  bitmap->setLineWidth(1);
  bitmap->strokePath();

  const std::vector<float> turned = affine(0.9659258f, 0.258819f, -0.258819f, 0.9659258f, 0, 0);
  bitmap->setTransform(turned.data());
  bitmap->setFillColor(ZColor::create(120, 0, 160, 150).get());
  bitmap->fillRect({100, 60, 30, 12});
  golden::expectMatchesGolden("platform2d/figures", 160, 120, bitmap->data(), bitmap->bytesPerRow(),
                              golden::PixelFormat::kBGRA8);
}

}  // namespace
