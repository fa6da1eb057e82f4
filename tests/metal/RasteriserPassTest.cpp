// Render passes end to end: load and store actions, the viewport and scissor,
// facing and culling, depth, clipping, the checks that drop draws, and a
// target drawn in one pass and sampled in the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "RasterTestSupport.h"
#include "tests/foundation/LogTestSupport.h"

using namespace raster_test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A quad in clip coordinates, for quads that reach beyond the viewport.
std::vector<Vertex> clipQuad(float x0, float y0, float x1, float y1, float z = 0) {
  auto v = [&](float x, float y) {
    Vertex out;
    out.x = x, out.y = y, out.z = z;
    out.v[0] = out.v[1] = out.v[2] = out.v[3] = 1;
    return out;
  };
  return {v(x0, y1), v(x1, y1), v(x1, y0), v(x0, y1), v(x1, y0), v(x0, y0)};
}

// Pixels equal to `inside` within [x0, x1) × [y0, y1) and to `outside`
// elsewhere.
void expectRect(const MTLTexture* target, int64_t x0, int64_t y0, int64_t x1, int64_t y1, BGRA inside,
                BGRA outside = {0, 0, 0, 0}) {
  int wrong = 0;
  for (int64_t y = 0; y < target->height(); ++y) {
    for (int64_t x = 0; x < target->width(); ++x) {
      const BGRA expected = (x >= x0 && x < x1 && y >= y0 && y < y1) ? inside : outside;
      if (pixel(target, x, y) != expected && ++wrong < 8)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << pixel(target, x, y) << ", expected " << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

float depthAt(const MTLTexture* depth, int64_t x, int64_t y) {
  float value;
  std::memcpy(&value, depth->texels() + y * depth->bytesPerRow() + x * 4, 4);
  return value;
}

const BGRA kWhite{255, 255, 255, 255};

TEST(RasteriserPassTest, ClearConvertsTheColourIntoEachFormat) {
  const float nan = kNaN;
  struct Case {
    MTLPixelFormat format;
    MTLClearColor color;
    std::vector<uint8_t> pixel;
  };
  // floor(clamp(c)·255 + ½) per channel: 0.2 → 51, 0.4 → 102, 0.6 → 153,
  // 0.8 → 204; below 0 and NaN → 0, above 1 → 255, ½ → 128.
  const Case cases[] = {
      {MTLPixelFormat::BGRA8Unorm, {0.2, 0.4, 0.6, 0.8}, {153, 102, 51, 204}},
      {MTLPixelFormat::RGBA8Unorm, {0.2, 0.4, 0.6, 0.8}, {51, 102, 153, 204}},
      {MTLPixelFormat::RG8Unorm, {0.2, 0.4, 0.6, 0.8}, {51, 102}},
      {MTLPixelFormat::R8Unorm, {0.2, 0.4, 0.6, 0.8}, {51}},
      {MTLPixelFormat::RGBA8Unorm, {-1, 2, nan, 0.5}, {0, 255, 0, 128}},
  };
  for (const Case& c : cases) {
    const auto target = texture(c.format, 3, 2);
    std::vector<uint8_t> noise(target->bytesPerRow() * 2, 77);
    setBytes(target.get(), noise);
    SMRenderPass p = pass(target, {});
    p.descriptor.colorAttachment0.loadAction = MTLLoadAction::Clear;
    p.descriptor.colorAttachment0.clearColor = c.color;
    run(p);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(bytesOf(target.get()), expected) << int(c.format);
  }
}

TEST(RasteriserPassTest, LoadActionsAcrossPassesOnTheSameTextures) {
  const auto color = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
  const auto depth = texture(MTLPixelFormat::Depth32Float, 8, 8);
  const auto stencil = texture(MTLPixelFormat::Stencil8, 8, 8);
  const BGRA clearColor{153, 102, 51, 204};

  // 1: clear all three; the colour's store action is DontCare, which keeps it.
  SMRenderPass first = pass(color, {}, depth);
  first.descriptor.colorAttachment0.loadAction = MTLLoadAction::Clear;
  first.descriptor.colorAttachment0.storeAction = MTLStoreAction::DontCare;
  first.descriptor.colorAttachment0.clearColor = {0.2, 0.4, 0.6, 0.8};
  first.descriptor.depthAttachment.loadAction = MTLLoadAction::Clear;
  first.descriptor.depthAttachment.clearDepth = 0.75;
  first.descriptor.stencilAttachment.texture = stencil;
  first.descriptor.stencilAttachment.loadAction = MTLLoadAction::Clear;
  first.descriptor.stencilAttachment.clearStencil = 7;
  run(first);
  expectRect(color.get(), 0, 0, 0, 0, {}, clearColor);
  for (int64_t y = 0; y < 8; ++y)
    for (int64_t x = 0; x < 8; ++x) ASSERT_EQ(depthAt(depth.get(), x, y), 0.75f);
  EXPECT_EQ(bytesOf(stencil.get()), std::vector<uint8_t>(64, 7));

  // 2: load and draw a white square; depth and stencil are loaded and kept.
  run(pass(color, {draw(pipeline("raster_test_varying_color"), quad(2, 2, 4, 5, 8, 8), 8, 8)}, depth));
  expectRect(color.get(), 2, 2, 4, 5, kWhite, clearColor);
  EXPECT_EQ(depthAt(depth.get(), 3, 3), 0.75f);

  // 3: DontCare keeps what the texture holds.
  SMRenderPass third = pass(color, {}, depth);
  third.descriptor.colorAttachment0.loadAction = MTLLoadAction::DontCare;
  third.descriptor.depthAttachment.loadAction = MTLLoadAction::DontCare;
  run(third);
  expectRect(color.get(), 2, 2, 4, 5, kWhite, clearColor);
  EXPECT_EQ(depthAt(depth.get(), 0, 0), 0.75f);

  // 4: clear again.
  SMRenderPass fourth = pass(color, {}, depth);
  fourth.descriptor.colorAttachment0.loadAction = MTLLoadAction::Clear;
  fourth.descriptor.colorAttachment0.clearColor = {0, 0, 0, 0};
  fourth.descriptor.depthAttachment.loadAction = MTLLoadAction::Clear;
  fourth.descriptor.depthAttachment.clearDepth = 0.25;
  run(fourth);
  expectRect(color.get(), 0, 0, 0, 0, {}, {0, 0, 0, 0});
  EXPECT_EQ(depthAt(depth.get(), 5, 6), 0.25f);
  EXPECT_EQ(bytesOf(stencil.get()), std::vector<uint8_t>(64, 7));
}

TEST(RasteriserPassTest, ColourWritesFollowTheTargetsByteOrder) {
  struct Case {
    MTLPixelFormat format;
    std::vector<uint8_t> pixel;
  };
  // (0.2, 0.4, 0.6, 0.8) → bytes 51, 102, 153, 204 in the format's order.
  const Case cases[] = {
      {MTLPixelFormat::BGRA8Unorm, {153, 102, 51, 204}},
      {MTLPixelFormat::RGBA8Unorm, {51, 102, 153, 204}},
      {MTLPixelFormat::RG8Unorm, {51, 102}},
      {MTLPixelFormat::R8Unorm, {51}},
  };
  for (const Case& c : cases) {
    const auto target = texture(c.format, 2, 2);
    run(pass(target,
             {draw(pipeline("raster_test_varying_color"), quad(0, 0, 2, 2, 2, 2, 0.2f, 0.4f, 0.6f, 0.8f), 2, 2)}));
    std::vector<uint8_t> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(bytesOf(target.get()), expected) << int(c.format);
  }
}

TEST(RasteriserPassTest, PixelsLieInTheViewportAndTheScissorAndTheTarget) {
  struct Case {
    MTLViewport viewport;
    MTLScissorRect scissor;
    int64_t x0, y0, x1, y1;
  };
  const Case cases[] = {
      {{0, 0, 16, 16, 0, 1}, {0, 0, 16, 16}, 0, 0, 16, 16},
      {{4, 2, 8, 6, 0, 1}, {0, 0, 16, 16}, 4, 2, 12, 8},
      // A scissor reaching past the target is cut at its edge.
      {{4, 2, 8, 6, 0, 1}, {6, 0, 100, 5}, 6, 2, 12, 5},
      {{0, 0, 16, 16, 0, 1}, {3, 9, 1000, 1000}, 3, 9, 16, 16},
      // Viewports beyond the target.
      {{-4, -4, 8, 8, 0, 1}, {0, 0, 16, 16}, 0, 0, 4, 4},
      {{12, 10, 8, 8, 0, 1}, {0, 0, 16, 16}, 12, 10, 16, 16},
      // Half-pixel viewport edges take the pixels whose centres they hold.
      {{2.5, 0.5, 4, 4, 0, 1}, {0, 0, 16, 16}, 2, 0, 6, 4},
      // Empty scissors, and one wholly outside the target, draw nothing.
      {{0, 0, 16, 16, 0, 1}, {10, 10, 0, 4}, 0, 0, 0, 0},
      {{0, 0, 16, 16, 0, 1}, {20, 20, 5, 5}, 0, 0, 0, 0},
      {{0, 0, 16, 16, 0, 1}, {4, 4, 2, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto target = texture(MTLPixelFormat::BGRA8Unorm, 16, 16);
    // Reaches well beyond the viewport on every side.
    SMDrawCommand d = draw(pipeline("raster_test_varying_color"), clipQuad(-3, -3, 3, 3), 16, 16);
    d.state.viewport = c.viewport;
    d.state.scissor = c.scissor;
    run(pass(target, {d}));
    SCOPED_TRACE(::testing::Message() << "viewport " << c.viewport.originX << ", " << c.viewport.originY << " scissor "
                                      << c.scissor.x << ", " << c.scissor.y);
    expectRect(target.get(), c.x0, c.y0, c.x1, c.y1, kWhite);
  }
}

TEST(RasteriserPassTest, TheViewportMapsClipSpaceFromItsOrigin) {
  // The top-left quarter of clip space, x in [−1, 0] and y in [0, 1], in the
  // viewport (4, 2, 8, 8): window x 4 … 8, y 2 … 6.
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 16, 16);
  SMDrawCommand d = draw(pipeline("raster_test_varying_color"), clipQuad(-1, 0, 0, 1), 16, 16);
  d.state.viewport = {4, 2, 8, 8, 0, 1};
  run(pass(target, {d}));
  expectRect(target.get(), 4, 2, 8, 6, kWhite);
}

TEST(RasteriserPassTest, CullModeDropsTheFacesItNames) {
  // On the target (y down), (2, 2) → (12, 2) → (2, 12) turns clockwise.
  const std::vector<Vertex> clockwise = {at(2, 2, 16, 16, 1, 1, 1, 1), at(12, 2, 16, 16, 1, 1, 1, 1),
                                         at(2, 12, 16, 16, 1, 1, 1, 1)};
  const std::vector<Vertex> counterClockwise = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    MTLWinding winding;
    MTLCullMode cull;
    bool drawsClockwise, drawsCounterClockwise;
  };
  const Case cases[] = {
      {MTLWinding::Clockwise, MTLCullMode::None, true, true},
      {MTLWinding::CounterClockwise, MTLCullMode::None, true, true},
      {MTLWinding::Clockwise, MTLCullMode::Back, true, false},
      {MTLWinding::Clockwise, MTLCullMode::Front, false, true},
      {MTLWinding::CounterClockwise, MTLCullMode::Back, false, true},
      {MTLWinding::CounterClockwise, MTLCullMode::Front, true, false},
  };
  for (const Case& c : cases) {
    for (bool isClockwise : {true, false}) {
      const auto target = texture(MTLPixelFormat::BGRA8Unorm, 16, 16);
      SMDrawCommand d = draw(pipeline("raster_test_varying_color"), isClockwise ? clockwise : counterClockwise, 16, 16);
      d.state.winding = c.winding;
      d.state.cullMode = c.cull;
      run(pass(target, {d}));
      const bool drawn = isClockwise ? c.drawsClockwise : c.drawsCounterClockwise;
      EXPECT_EQ(pixel(target.get(), 4, 4), drawn ? kWhite : BGRA{})
          << "winding " << int(c.winding) << " cull " << int(c.cull) << " clockwise " << isClockwise;
    }
  }
}

TEST(RasteriserPassTest, EveryTriangleOfAStripFacesTheSameWay) {
  // Four vertices zig-zagging: the second triangle is given the other way
  // round, and still faces like the first.
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 16, 16);
  SMDrawCommand d = draw(pipeline("raster_test_varying_color"),
                         {at(0, 0, 16, 16, 1, 1, 1, 1), at(16, 0, 16, 16, 1, 1, 1, 1), at(0, 16, 16, 16, 1, 1, 1, 1),
                          at(16, 16, 16, 16, 1, 1, 1, 1)},
                         16, 16, MTLPrimitiveType::TriangleStrip);
  d.state.cullMode = MTLCullMode::Back;
  d.state.winding = MTLWinding::Clockwise;
  run(pass(target, {d}));
  expectRect(target.get(), 0, 0, 16, 16, kWhite);
  d.state.winding = MTLWinding::CounterClockwise;
  const auto culled = texture(MTLPixelFormat::BGRA8Unorm, 16, 16);
  run(pass(culled, {d}));
  expectRect(culled.get(), 0, 0, 0, 0, kWhite);
}

TEST(RasteriserPassTest, DepthTestAndWrite) {
  struct Case {
    bool hasState;
    MTLCompareFunction compare;
    bool write;
    float z;
    bool drawn;
    float depthAfter;
  };
  // The depth buffer holds 0.5 before each draw.
  const Case cases[] = {
      {true, MTLCompareFunction::Less, true, 0.25f, true, 0.25f},
      {true, MTLCompareFunction::Less, true, 0.75f, false, 0.5f},
      {true, MTLCompareFunction::Less, false, 0.25f, true, 0.5f},
      {true, MTLCompareFunction::Always, true, 0.75f, true, 0.75f},
      {true, MTLCompareFunction::Always, false, 0.75f, true, 0.5f},
      {true, MTLCompareFunction::Never, true, 0.25f, false, 0.5f},
      {true, MTLCompareFunction::Never, false, 0.25f, false, 0.5f},
      {true, MTLCompareFunction::Equal, true, 0.5f, true, 0.5f},
      {true, MTLCompareFunction::LessEqual, true, 0.5f, true, 0.5f},
      {true, MTLCompareFunction::Greater, true, 0.75f, true, 0.75f},
      {true, MTLCompareFunction::NotEqual, true, 0.5f, false, 0.5f},
      {true, MTLCompareFunction::GreaterEqual, true, 0.25f, false, 0.5f},
      // No depth-stencil state: compare Always, no write.
      {false, MTLCompareFunction::Always, false, 0.75f, true, 0.5f},
  };
  for (const Case& c : cases) {
    const auto color = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
    const auto depth = texture(MTLPixelFormat::Depth32Float, 4, 4);
    SMDrawCommand d = draw(pipeline("raster_test_varying_color"), clipQuad(-1, -1, 1, 1, c.z), 4, 4);
    if (c.hasState) d.state.depthStencil = depthState(c.compare, c.write);
    SMRenderPass p = pass(color, {d}, depth);
    p.descriptor.depthAttachment.loadAction = MTLLoadAction::Clear;
    p.descriptor.depthAttachment.clearDepth = 0.5;
    run(p);
    EXPECT_EQ(pixel(color.get(), 1, 2), c.drawn ? kWhite : BGRA{}) << int(c.compare) << " z " << c.z;
    EXPECT_EQ(depthAt(depth.get(), 1, 2), c.depthAfter) << int(c.compare) << " z " << c.z;
  }
}

TEST(RasteriserPassTest, NearerDrawWinsWhicheverComesFirst) {
  const auto depthLess = depthState(MTLCompareFunction::Less, true);
  for (bool nearFirst : {true, false}) {
    const auto color = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
    const auto depth = texture(MTLPixelFormat::Depth32Float, 4, 4);
    std::vector<Vertex> nearQuad = clipQuad(-1, -1, 1, 1, 0.2f), farQuad = clipQuad(-1, -1, 1, 1, 0.6f);
    for (Vertex& v : farQuad) v.v[0] = 0;  // far is cyan
    SMDrawCommand nearDraw = draw(pipeline("raster_test_varying_color"), nearQuad, 4, 4);
    SMDrawCommand farDraw = draw(pipeline("raster_test_varying_color"), farQuad, 4, 4);
    nearDraw.state.depthStencil = farDraw.state.depthStencil = depthLess;
    SMRenderPass p = nearFirst ? pass(color, {nearDraw, farDraw}, depth) : pass(color, {farDraw, nearDraw}, depth);
    p.descriptor.depthAttachment.loadAction = MTLLoadAction::Clear;
    run(p);
    expectRect(color.get(), 0, 0, 4, 4, kWhite);
    EXPECT_EQ(depthAt(depth.get(), 3, 3), 0.2f);
  }
}

TEST(RasteriserPassTest, DepthMapsOntoTheViewportRange) {
  // z = 0.5 in a viewport with depth range [0.5, 1]: 0.5 + 0.5·0.5.
  const auto color = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  const auto depth = texture(MTLPixelFormat::Depth32Float, 4, 4);
  SMDrawCommand d = draw(pipeline("raster_test_varying_color"), clipQuad(-1, -1, 1, 1, 0.5f), 4, 4);
  d.state.viewport.znear = 0.5;
  d.state.depthStencil = depthState(MTLCompareFunction::Always, true);
  run(pass(color, {d}, depth));
  EXPECT_EQ(depthAt(depth.get(), 0, 0), 0.75f);
}

TEST(RasteriserPassTest, ATriangleCrossingTheNearAndFarPlanesIsClipped) {
  // z runs from −0.5 at window x = 0 to 1.5 at x = 16 (w = 1), so only
  // 4 ≤ x ≤ 12 lies in 0 ≤ z ≤ w: pixels 4 … 11.
  const auto color = texture(MTLPixelFormat::BGRA8Unorm, 16, 4);
  const auto depth = texture(MTLPixelFormat::Depth32Float, 16, 4);
  std::vector<Vertex> vertices = clipQuad(-1, -1, 1, 1);
  for (Vertex& v : vertices) v.z = v.x < 0 ? -0.5f : 1.5f;
  SMDrawCommand d = draw(pipeline("raster_test_varying_color"), vertices, 16, 4);
  d.state.depthStencil = depthState(MTLCompareFunction::Always, true);
  SMRenderPass p = pass(color, {d}, depth);
  p.descriptor.depthAttachment.loadAction = MTLLoadAction::Clear;
  p.descriptor.depthAttachment.clearDepth = 9;
  run(p);
  expectRect(color.get(), 4, 0, 12, 4, kWhite);
  for (int64_t x = 4; x < 12; ++x) EXPECT_NEAR(depthAt(depth.get(), x, 1), -0.5 + 2 * (x + 0.5) / 16, 1e-6) << x;
  EXPECT_EQ(depthAt(depth.get(), 3, 1), 9.0f);
}

TEST(RasteriserPassTest, GeometryExactlyOnZeroDepthIsDrawn) {
  const auto color = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  run(pass(color, {draw(pipeline("raster_test_varying_color"), clipQuad(-1, -1, 1, 1, 0), 4, 4)}));
  expectRect(color.get(), 0, 0, 4, 4, kWhite);
  const auto far = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  run(pass(far, {draw(pipeline("raster_test_varying_color"), clipQuad(-1, -1, 1, 1, 1), 4, 4)}));
  expectRect(far.get(), 0, 0, 4, 4, kWhite);
}

TEST(RasteriserPassTest, PrimitivesWithNonFinitePositionsAreDropped) {
  for (float bad : {kNaN, kInf, -kInf}) {
    for (int component = 0; component < 4; ++component) {
      // Triangle 1 has one bad component; triangle 2 is whole.
      std::vector<Vertex> vertices = quad(0, 0, 8, 8, 8, 8);
      Vertex& v = vertices[1];
      (component == 0 ? v.x : component == 1 ? v.y : component == 2 ? v.z : v.w) = bad;
      const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
      run(pass(target, {draw(pipeline("raster_test_varying_color"), vertices, 8, 8)}));
      // Only the lower-left triangle (0,0) (8,8) (0,8): the pixels below the
      // diagonal, and those on it (its right side, owned by the dropped one)
      // stay empty.
      for (int64_t y = 0; y < 8; ++y)
        for (int64_t x = 0; x < 8; ++x)
          EXPECT_EQ(pixel(target.get(), x, y), x < y ? kWhite : BGRA{}) << x << ", " << y << " component " << component;
    }
  }
}

// Clipping an edge from w = 1e30 to w = −1e30 at the w > 0 plane rounds the
// new corner's w to 0, where dividing by it gives NaN or an infinity.
TEST(RasteriserPassTest, AClippedCornerWhoseWRoundsToZeroIsDropped) {
  auto corner = [](float x, float y, float w) {
    Vertex v;
    v.x = x, v.y = y, v.w = w;
    v.v[0] = v.v[1] = v.v[2] = v.v[3] = 1;
    return v;
  };
  struct Case {
    const char* name;
    Vertex a, b, c;
  };
  const Case cases[] = {
      // The corner between the first two is (0, 0, 0, 0): 0 / 0.
      {"at the origin", corner(0, 0, 1e30f), corner(0, 0, -1e30f), corner(1e30f, -1e30f, 1e30f)},
      // Corners (±5e29, 5e29, 0, 0): infinities of either sign.
      {"off the origin", corner(0, 1e30f, 1e30f), corner(-1e30f, 0, -1e30f), corner(1e30f, 0, -1e30f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad triangle first, then the lower-left half of the target.
    std::vector<Vertex> vertices = {c.a, c.b, c.c};
    const std::vector<Vertex> whole = quad(0, 0, 8, 8, 8, 8);
    vertices.insert(vertices.end(), whole.begin() + 3, whole.end());
    const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
    run(pass(target, {draw(pipeline("raster_test_varying_color"), vertices, 8, 8)}));
    for (int64_t y = 0; y < 8; ++y)
      for (int64_t x = 0; x < 8; ++x) EXPECT_EQ(pixel(target.get(), x, y), x < y ? kWhite : BGRA{}) << x << ", " << y;
  }
  // A line's clipped end the same, then a line along row 2.
  const std::vector<Vertex> lines = {corner(0, 0, 1e30f), corner(0, 0, -1e30f), at(0, 2.5, 8, 8, 1, 1, 1, 1),
                                     at(8, 2.5, 8, 8, 1, 1, 1, 1)};
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
  run(pass(target, {draw(pipeline("raster_test_varying_color"), lines, 8, 8, MTLPrimitiveType::Line)}));
  expectRect(target.get(), 0, 2, 8, 3, kWhite);
}

TEST(RasteriserPassTest, HugeCoordinatesDrawTheirVisiblePart) {
  struct Case {
    std::vector<std::array<float, 2>> corners;
    int64_t x1;  // pixels [0, x1) of every row are covered
  };
  const Case cases[] = {
      // Reaches 1e30 to the right: covers the whole viewport.
      {{{-1, 1}, {-1, -1}, {1e30f, 0}}, 16},
      // Its right edge runs from (0, −1) up to x ≈ −1e-30 at y = 1e30: the
      // vertical line x = 0, window x 8.
      {{{-1, -1}, {0, -1}, {-1, 1e30f}}, 8},
      // Two vertices far away: the hypotenuse x + y = 1e30 lies far outside.
      {{{-1, -1}, {1e30f, -1}, {-1, 1e30f}}, 16},
      // Wholly beyond the guard band: nothing.
      {{{1e30f, 1e30f}, {2e30f, 1e30f}, {1e30f, 2e30f}}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Vertex> vertices;
    for (const auto& [x, y] : c.corners) {
      Vertex v;
      v.x = x, v.y = y;
      v.v[0] = v.v[1] = v.v[2] = v.v[3] = 1;
      vertices.push_back(v);
    }
    const auto target = texture(MTLPixelFormat::BGRA8Unorm, 16, 16);
    run(pass(target, {draw(pipeline("raster_test_varying_color"), vertices, 16, 16)}));
    expectRect(target.get(), 0, 0, c.x1, 16, kWhite);
  }
}

// --- Draws that are dropped

class DroppedDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
    fill(m_target.get(), {1, 2, 3, 4});
    m_before = bytesOf(m_target.get());
    smResetCounters();
  }

  // Runs the one draw; expects it dropped with one log line, the target
  // unchanged.
  void expectDropped(const SMDrawCommand& d, const char* reason) {
    log_test::LogCapture log;
    run(pass(m_target, {d}));
    EXPECT_EQ(bytesOf(m_target.get()), m_before);
    EXPECT_EQ(smCounters().draws.load(), 0);
    EXPECT_TRUE(log.has("1 of 1 draws dropped; the first because " + std::string(reason))) << log.text();
  }

  // The triangle (0, 0) (8, 0) (0, 8) and a second one that covers the same.
  std::vector<Vertex> twoTriangles() const {
    const Vertex a = at(0, 0, 8, 8, 1, 1, 1, 1), b = at(8, 0, 8, 8, 1, 1, 1, 1), c = at(0, 8, 8, 8, 1, 1, 1, 1);
    return {a, b, c, a, b, c};
  }

  ZSmartPtr<MTLTexture> m_target;
  std::vector<uint8_t> m_before;
};

TEST_F(DroppedDrawTest, VerticesOutsideTheirBuffer) {
  // Each draw's first triangle alone would fit, so a draw that is not
  // dropped whole changes the target.
  // A bound length (−1: to the buffer's end) limits what the draw may read,
  // but never beyond the buffer.
  struct Case {
    const char* name;
    int64_t bufferVertices, vertexStart, count, bufferOffset;
    int64_t boundLength = -1;
  };
  const int64_t vertexBytes = sizeof(Vertex);
  const Case cases[] = {
      {"count running past the buffer", 3, 0, 6, 0},
      {"start past the buffer", 6, 4, 6, 0},
      {"offset pushing the last vertex past the end", 6, 0, 6, 4},
      {"bound length short of the last vertex", 6, 0, 6, 0, 6 * vertexBytes - 1},
      {"bound length past the buffer's end", 3, 0, 6, 0, 6 * vertexBytes},
      {"bound length from an offset past the buffer's end", 6, 0, 6, 4, 6 * vertexBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vertex> vertices = twoTriangles();
    vertices.resize(static_cast<size_t>(c.bufferVertices));
    SMDrawCommand d = draw(pipeline("raster_test_varying_color"), vertices, 8, 8);
    d.vertexStart = c.vertexStart;
    d.count = c.count;
    d.state.vertexBuffers[0].offset = c.bufferOffset;
    d.state.vertexBuffers[0].length = c.boundLength;
    expectDropped(d, "its vertices lie outside their buffers");
  }
}

TEST_F(DroppedDrawTest, IndicesOutsideTheirBuffers) {
  // Three vertices. The indices come as 32-bit values and are stored at the
  // case's width.
  struct Case {
    const char* name;
    MTLIndexType type;
    std::vector<uint32_t> indices;
    int64_t count, offset;
    const char* reason;
  };
  const Case cases[] = {
      {"index beyond the vertices",
       MTLIndexType::UInt16,
       {0, 1, 2, 0, 1, 3},
       6,
       0,
       "its vertices lie outside their buffers"},
      {"wide index beyond the vertices",
       MTLIndexType::UInt32,
       {0, 1, 2, 0, 1, 0x10000},
       6,
       0,
       "its vertices lie outside their buffers"},
      {"index buffer offset past its end",
       MTLIndexType::UInt16,
       {0, 1, 2},
       3,
       8,
       "its indices lie outside the index buffer"},
      {"indices running past the index buffer",
       MTLIndexType::UInt16,
       {0, 1, 2},
       6,
       0,
       "its indices lie outside the index buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vertex> vertices = twoTriangles();
    vertices.resize(3);
    SMDrawCommand d = draw(pipeline("raster_test_varying_color"), vertices, 8, 8);
    std::vector<uint8_t> bytes;
    for (uint32_t index : c.indices) {
      const uint16_t narrow = static_cast<uint16_t>(index);
      const auto* from = c.type == MTLIndexType::UInt32 ? reinterpret_cast<const uint8_t*>(&index)
                                                        : reinterpret_cast<const uint8_t*>(&narrow);
      bytes.insert(bytes.end(), from, from + (c.type == MTLIndexType::UInt32 ? 4 : 2));
    }
    d.indexed = true;
    d.indexType = c.type;
    d.indexBuffer = bytesBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    d.count = c.count;
    d.indexBufferOffset = c.offset;
    expectDropped(d, c.reason);
  }
}

TEST_F(DroppedDrawTest, NoPipelineState) {
  SMDrawCommand d = draw(nullptr, twoTriangles(), 8, 8);
  expectDropped(d, "it has no pipeline state");
}

TEST_F(DroppedDrawTest, AVertexCountThatMakesNoPrimitive) {
  struct Case {
    MTLPrimitiveType type;
    int64_t count;
  };
  const Case cases[] = {{MTLPrimitiveType::Triangle, 2},
                        {MTLPrimitiveType::TriangleStrip, 2},
                        {MTLPrimitiveType::Line, 1},
                        {MTLPrimitiveType::LineStrip, 1}};
  for (const Case& c : cases) {
    SMDrawCommand d = draw(pipeline("raster_test_varying_color"), twoTriangles(), 8, 8, c.type);
    d.count = c.count;
    expectDropped(d, "its vertex count makes no primitive");
  }
}

TEST_F(DroppedDrawTest, AUniformOffsetPastItsBuffer) {
  SMDrawCommand d = draw(pipeline("raster_test_uniform_color"), twoTriangles(), 8, 8);
  setFragmentColor(d, 1, 1, 1, 1);
  d.state.fragmentBuffers[1].offset = 17;
  expectDropped(d, "its uniform buffer offset lies outside the buffer");
}

TEST_F(DroppedDrawTest, OneLinePerPassAndTheGoodDrawsStillRun) {
  SMDrawCommand good = draw(pipeline("raster_test_varying_color"), twoTriangles(), 8, 8);
  SMDrawCommand noPipeline = draw(nullptr, twoTriangles(), 8, 8);
  SMDrawCommand pastEnd = good;
  pastEnd.vertexStart = 5;
  log_test::LogCapture log;
  run(pass(m_target, {noPipeline, good, pastEnd, noPipeline}));
  const std::string text = log.text();
  // Run twice (1 and 4 threads): one line each time.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_TRUE(log.has("3 of 4 draws dropped; the first because it has no pipeline state")) << text;
  EXPECT_EQ(smCounters().draws.load(), 2);
  EXPECT_EQ(pixel(m_target.get(), 1, 1), kWhite);
}

// --- Vertex input

TEST(RasteriserPassTest, IndexedDrawsReadTheirVerticesThroughTheIndices) {
  const std::vector<Vertex> corners = {at(0, 0, 8, 8, 1, 1, 1, 1), at(8, 0, 8, 8, 1, 1, 1, 1),
                                       at(8, 8, 8, 8, 1, 1, 1, 1), at(0, 8, 8, 8, 1, 1, 1, 1)};
  const uint16_t narrow[] = {99, 0, 1, 2, 0, 2, 3};
  const uint32_t wide[] = {0, 1, 2, 0, 2, 3};
  for (bool isWide : {false, true}) {
    const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
    SMDrawCommand d = draw(pipeline("raster_test_varying_color"), corners, 8, 8);
    d.indexed = true;
    d.count = 6;
    d.indexType = isWide ? MTLIndexType::UInt32 : MTLIndexType::UInt16;
    d.indexBuffer = isWide ? bytesBuffer(wide, sizeof wide) : bytesBuffer(narrow, sizeof narrow);
    // The 16-bit list starts one index in.
    d.indexBufferOffset = isWide ? 0 : 2;
    run(pass(target, {d}));
    expectRect(target.get(), 0, 0, 8, 8, kWhite);
  }
}

TEST(RasteriserPassTest, VertexUniformsAndMissingComponents) {
  // Attribute 0 supplies only x and y: z and w read 0 and 1. The vertex
  // function moves the position by the uniform (0.5, 0): a quarter of an 8
  // pixel viewport is 2 pixels.
  MTLRenderPipelineDescriptor d;
  d.vertexFunction = function("raster_test_offset_vertex");
  d.fragmentFunction = function("raster_test_uniform_color");
  d.hasVertexDescriptor = true;
  d.vertexDescriptor.attributes[0] = {MTLVertexFormat::Float2, 0, 0};
  d.vertexDescriptor.layouts[0].stride = 8;
  const float positions[] = {-1, 1, 0, 1, 0, -1, -1, 1, 0, -1, -1, -1};  // window x 0 … 4
  SMDrawCommand command = draw(zNew<MTLRenderPipelineState>(d), {}, 8, 8);
  command.state.vertexBuffers[0].buffer = bytesBuffer(positions, sizeof positions);
  command.count = 6;
  const float offset[2] = {0.5f, 0};
  command.state.vertexBuffers[1].buffer = bytesBuffer(offset, sizeof offset);
  setFragmentColor(command, 1, 0, 0, 1);
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
  run(pass(target, {command}));
  expectRect(target.get(), 2, 0, 6, 8, {0, 0, 255, 255});
}

TEST(RasteriserPassTest, VaryingsAreInterpolatedAtPixelCentres) {
  // Red runs from 0 at window x = 0 to 1 at x = 8: at the centre of column x
  // it is (x + ½) / 8, and the byte floor(that·255 + ½).
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 1);
  std::vector<Vertex> vertices = quad(0, 0, 8, 1, 8, 1);
  for (Vertex& v : vertices) v.v[0] = v.x > 0 ? 1.0f : 0.0f;
  run(pass(target, {draw(pipeline("raster_test_varying_color"), vertices, 8, 1)}));
  for (int64_t x = 0; x < 8; ++x)
    EXPECT_EQ(pixel(target.get(), x, 0).r, static_cast<uint8_t>(std::floor((x + 0.5) / 8 * 255 + 0.5))) << x;
}

TEST(RasteriserPassTest, APipelineWithoutFragmentFunctionWritesDepthOnly) {
  const auto color = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  const auto depth = texture(MTLPixelFormat::Depth32Float, 4, 4);
  SMDrawCommand d = draw(pipeline(nullptr), clipQuad(-1, -1, 1, 1, 0.25f), 4, 4);
  d.state.depthStencil = depthState(MTLCompareFunction::Always, true);
  run(pass(color, {d}, depth));
  expectRect(color.get(), 0, 0, 0, 0, {});
  EXPECT_EQ(depthAt(depth.get(), 2, 2), 0.25f);
}

// --- Points and lines

TEST(RasteriserPassTest, PointsAndLinesDrawOnePixelWide) {
  struct Case {
    const char* name;
    MTLPrimitiveType type;
    std::vector<std::array<double, 2>> points;
    std::vector<std::array<int64_t, 2>> pixels;
  };
  const Case cases[] = {
      {"point", MTLPrimitiveType::Point, {{3.5, 2.5}, {6.2, 7.9}}, {{3, 2}, {6, 7}}},
      // Pixels whose centre lies from the first end up to the second, along
      // the longer axis.
      {"horizontal line", MTLPrimitiveType::Line, {{1, 4.5}, {6, 4.5}}, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
      {"vertical line", MTLPrimitiveType::Line, {{2.5, 6}, {2.5, 3}}, {{2, 5}, {2, 4}, {2, 3}}},
      {"diagonal line", MTLPrimitiveType::Line, {{0, 0}, {4, 4}}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      // A strip shares its inner end points without drawing them twice.
      // Its second segment lies on x = 4, the left edge of column 4.
      {"strip",
       MTLPrimitiveType::LineStrip,
       {{0, 1.5}, {4, 1.5}, {4, 5.5}},
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {4, 4}}},
  };
  for (const Case& c : cases) {
    std::vector<Vertex> vertices;
    const float one = 1.0f / 255;
    for (const auto& [x, y] : c.points) vertices.push_back(at(x, y, 8, 8, one, one, one, one));
    const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
    run(pass(target,
             {draw(pipeline("raster_test_varying_color", blendFactors(MTLBlendFactor::One, MTLBlendFactor::One)),
                   vertices, 8, 8, c.type)}));
    std::vector<std::array<int64_t, 2>> hit;
    for (int64_t y = 0; y < 8; ++y)
      for (int64_t x = 0; x < 8; ++x) {
        const uint8_t count = pixel(target.get(), x, y).r;
        EXPECT_LE(count, 1) << c.name << " at " << x << ", " << y;
        if (count) hit.push_back({x, y});
      }
    std::vector<std::array<int64_t, 2>> expected = c.pixels;
    std::sort(expected.begin(), expected.end(),
              [](auto& a, auto& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
    EXPECT_EQ(hit, expected) << c.name;
  }
}

// --- Off-screen targets

TEST(RasteriserPassTest, AnOffScreenTargetDrawnThenSampled) {
  // Pass 1: a 4 × 4 RGBA target, cleared to blue with a red square over its
  // top-left 2 × 2 pixels and a green one over its bottom-right pixel.
  const auto offscreen = texture(MTLPixelFormat::RGBA8Unorm, 4, 4);
  SMRenderPass first =
      pass(offscreen, {draw(pipeline("raster_test_varying_color"), quad(0, 0, 2, 2, 4, 4, 1, 0, 0, 1), 4, 4),
                       draw(pipeline("raster_test_varying_color"), quad(3, 3, 4, 4, 4, 4, 0, 1, 0, 1), 4, 4)});
  first.descriptor.colorAttachment0.loadAction = MTLLoadAction::Clear;
  first.descriptor.colorAttachment0.clearColor = {0, 0, 1, 1};
  run(first);

  // Pass 2: the texture stretched over an 8 × 8 BGRA target with nearest
  // sampling, uv (0, 0) at the top left: pixel (x, y) shows texel (x/2, y/2).
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
  std::vector<Vertex> vertices = quad(0, 0, 8, 8, 8, 8);
  for (Vertex& v : vertices) {
    v.v[0] = v.x > 0 ? 1.0f : 0.0f;
    v.v[1] = v.y > 0 ? 0.0f : 1.0f;
  }
  SMDrawCommand d = draw(pipeline("raster_test_textured"), vertices, 8, 8);
  d.state.textures[0] = offscreen;
  d.state.samplers[0] = sampler(MTLSamplerMinMagFilter::Nearest);
  run(pass(target, {d}));
  const BGRA red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255};
  for (int64_t y = 0; y < 8; ++y) {
    for (int64_t x = 0; x < 8; ++x) {
      const BGRA expected = (x < 4 && y < 4) ? red : (x >= 6 && y >= 6) ? green : blue;
      EXPECT_EQ(pixel(target.get(), x, y), expected) << x << ", " << y;
    }
  }
}

TEST(RasteriserPassTest, ExecutedDrawsAreCounted) {
  smResetCounters();
  const auto target = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  SMDrawCommand d = draw(pipeline("raster_test_varying_color"), quad(0, 0, 4, 4, 4, 4), 4, 4);
  SMDrawCommand offTarget = d;
  offTarget.state.scissor = {0, 0, 0, 0};
  smExecuteRenderPass(pass(target, {d, offTarget, d}));
  EXPECT_EQ(smCounters().draws.load(), 3);
}

}  // namespace
