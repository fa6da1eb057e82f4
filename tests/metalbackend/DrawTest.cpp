// Drawing through the Metal state manager end to end, checked by pixels: a
// sprite-sized textured quad, the primitive codes, indexed draws, viewport,
// scissor and depth, an off-screen frame buffer sampled in the same frame,
// and the pipeline cache across frames of real draws. Every picture is drawn
// with one and with four raster threads and must come out the same.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "../support/GoldenImage.h"
#include "DrawTestSupport.h"
#include "graphics/ZGLFrameBuffer.h"
#include "metal/ZGLMetalVertexBuffer.h"

namespace {

using draw_test::drawnAlike;
using draw_test::DrawScene;
using draw_test::Picture;
using draw_test::RGBA;
using draw_test::samePicture;
using draw_test::Vertex;

constexpr RGBA kClear{40, 80, 120, 200};
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};

// --- A sprite-sized textured quad

constexpr int64_t kSpriteWidth = 30;
constexpr int64_t kSpriteHeight = 40;
constexpr float kSpriteAlpha = 0.75f;

// Premultiplied texels that differ along both axes; every byte a multiple of
// 4, so each times 0.75 is a whole byte and no rounding is in doubt.
RGBA spriteTexel(int64_t i, int64_t j) {
  return {uint8_t(4 * ((7 * i) % 40)), uint8_t(4 * ((5 * j) % 40)), uint8_t(4 * ((i + 2 * j) % 40)),
          uint8_t(4 * (40 + (i + j) % 24))};
}

std::vector<RGBA> spriteTexels() {
  std::vector<RGBA> texels;
  for (int64_t j = 0; j < kSpriteHeight; ++j)
    for (int64_t i = 0; i < kSpriteWidth; ++i) texels.push_back(spriteTexel(i, j));
  return texels;
}

// A quad with frame (10, 20, 30, 40) in a 320 × 240 drawable, drawn as a
// sprite is: its texture times alpha 0.75, blending mode 2.
Picture drawTexturedQuad() {
  DrawScene scene(320, 240);
  if (!scene.ready()) return {};
  ZSmartPtr<ZGLTexture> texture = scene.texture(kSpriteWidth, kSpriteHeight, spriteTexels());
  ZSmartPtr<ZGLVertexBuffer> quad = scene.quad(ZRect{10, 20, 30, 40});
  scene.beginFrame(kClear);
  scene.manager()->setBlendingEnabled(kZGLBlendingPremultiplied);
  scene.drawTextured(quad.get(), texture.get(), kSpriteAlpha);
  return scene.presentFrame();
}

TEST(DrawTest, ASpriteSizedQuadCoversExactlyItsRectangleWithItsBlendedTexels) {
  const Picture picture = drawnAlike(drawTexturedQuad);
  // The engine's y axis points up: rows 240 − (20 + 40) = 180 to 240 − 20 − 1
  // = 219, the texture's first row at the top.
  Picture expected(320, 240, kClear);
  for (int64_t y = 180; y <= 219; ++y) {
    for (int64_t x = 10; x <= 39; ++x) {
      const RGBA t = spriteTexel(x - 10, y - 180);
      auto times = [](uint8_t c) { return uint8_t(std::floor(c * 0.75 + 0.5)); };
      expected.set(x, y, draw_test::premultipliedOver({times(t.r), times(t.g), times(t.b), times(t.a)}, kClear));
    }
  }
  EXPECT_TRUE(samePicture(picture, expected));
}

TEST(DrawTest, ASpriteSizedQuadMatchesItsGolden) {
  const int threads = smRasterThreads();
  for (int count : {1, 4}) {
    SCOPED_TRACE(count);
    smSetRasterThreads(count);
    const Picture picture = drawTexturedQuad();
    ASSERT_EQ(picture.bytes.size(), size_t(320 * 240 * 4));
    golden::expectMatchesGolden("metalbackend/textured_quad", 320, 240, picture.bytes.data(), 320 * 4,
                                golden::PixelFormat::kBGRA8);
  }
  smSetRasterThreads(threads);
}

// --- Primitive codes

// Four vertices at window pixels (100.25, 140.75), (140.25, 140.75),
// (100.25, 100.75) and (140.25, 100.75) of a 320 × 240 drawable, in the
// engine's coordinates (y up). No pixel centre lies on an edge of the
// triangles they make, and the lines between them run along rows 140 and 100
// and the diagonal y = x + ½.
std::vector<Vertex> primitiveVertices() {
  auto at = [](float x, float windowY) { return Vertex{x, 240 - windowY, 0, 0, 0}; };
  return {at(100.25f, 140.75f), at(140.25f, 140.75f), at(100.25f, 100.75f), at(140.25f, 100.75f)};
}

Picture drawPrimitive(int32_t code) {
  DrawScene scene(320, 240);
  if (!scene.ready()) return {};
  ZSmartPtr<ZGLVertexBuffer> buffer = scene.vertexBuffer(primitiveVertices());
  scene.beginFrame(kClear);
  scene.fill(buffer.get(), kRed, code, 4);
  return scene.presentFrame();
}

TEST(DrawTest, PrimitiveCodesMapToMetalPrimitives) {
  // Pixel centres (i + ½, j + ½): inside the rectangle for columns 100 … 139
  // and rows 101 … 140; inside the first triangle (v0, v1, v2) also below the
  // diagonal, j ≥ i + 1. Lines take the columns whose centre lies from the
  // first end up to the second, on the row of the line there.
  auto strip = [](int64_t i, int64_t j) { return i >= 100 && i <= 139 && j >= 101 && j <= 140; };
  auto triangle = [&](int64_t i, int64_t j) { return strip(i, j) && j >= i + 1; };
  auto lines = [](int64_t i, int64_t j) { return i >= 100 && i <= 139 && (j == 140 || j == 100); };
  auto lineStrip = [&](int64_t i, int64_t j) { return lines(i, j) || (i >= 100 && i <= 139 && j == i + 1); };
  auto points = [](int64_t i, int64_t j) { return (i == 100 || i == 140) && (j == 100 || j == 140); };
  struct Case {
    const char* name;
    int32_t code;
    std::function<bool(int64_t, int64_t)> covered;
  };
  const Case cases[] = {
      {"lines", 1, lines},
      {"line strip", 2, lineStrip},
      {"triangles (3)", 3, triangle},
      {"triangles (4)", 4, triangle},
      {"triangles (5)", 5, triangle},
      {"triangle strip", 6, strip},
      {"points (0)", 0, points},
      {"points (7)", 7, points},
      {"points (-1)", -1, points},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = drawnAlike([&] { return drawPrimitive(c.code); });
    Picture expected(320, 240, kClear);
    for (int64_t j = 0; j < 240; ++j)
      for (int64_t i = 0; i < 320; ++i)
        if (c.covered(i, j)) expected.set(i, j, kRed);
    EXPECT_TRUE(samePicture(picture, expected));
  }
}

// --- Indexed draws

TEST(DrawTest, AnIndexedDrawReadsFromTheFirstByteAfterTheIndexOffset) {
  // Three quads in one buffer, 6 indices (12 bytes) each.
  const ZRect frames[3] = {{10, 10, 20, 20}, {50, 10, 20, 20}, {90, 10, 20, 20}};
  struct Case {
    uint32_t indexOffset, firstByte;
    int quad;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{0, 12, 1}, Case{0, 24, 2}, Case{12, 12, 2}, Case{24, 0, 2}}) {
    SCOPED_TRACE(testing::Message() << "index offset " << c.indexOffset << ", first byte " << c.firstByte);
    const Picture picture = drawnAlike([&] {
      DrawScene scene(160, 120);
      if (!scene.ready()) return Picture{};
      std::vector<Vertex> vertices;
      std::vector<uint16_t> indices;
      for (const ZRect& frame : frames) {
        const auto base = uint16_t(vertices.size());
        for (const Vertex& v : draw_test::quadCorners(frame)) vertices.push_back(v);
        for (uint16_t index : draw_test::kQuadIndices) indices.push_back(uint16_t(base + index));
      }
      ZSmartPtr<ZGLVertexBuffer> buffer = scene.vertexBuffer(vertices, indices);
      scene.beginFrame(kClear);
      scene.prepare(buffer.get(), scene.fillProgram());
      scene.manager()->setIndexBuffer(zCastBorrowed<ZGLMetalVertexBuffer>(buffer.get())->indexBuffer(), c.indexOffset);
      const float red[4] = {1, 0, 0, 1};
      scene.manager()->writeFragmentUniforms(red, sizeof red, 0);
      EXPECT_EQ(buffer->drawRange(4, 6, c.firstByte), 0);
      return scene.presentFrame();
    });
    Picture expected(160, 120, kClear);
    const ZRect& frame = frames[c.quad];
    expected.fillRect(int64_t(frame.x), 120 - int64_t(frame.y + frame.height), 20, 20, kRed);
    EXPECT_TRUE(samePicture(picture, expected));
  }
}

TEST(DrawTest, TheVertexStartPicksTheFirstVertexOfADraw) {
  // Two quads as strips of four vertices, one after the other: 20 words
  // each.
  const ZRect frames[2] = {{10, 10, 20, 20}, {50, 10, 20, 20}};
  struct Case {
    int32_t startWord;
    int quad;
  };
  for (const Case& c : {Case{0, 0}, Case{20, 1}}) {
    SCOPED_TRACE(c.startWord);
    const Picture picture = drawnAlike([&] {
      DrawScene scene(160, 120);
      if (!scene.ready()) return Picture{};
      std::vector<Vertex> vertices;
      for (const ZRect& frame : frames) {
        const std::vector<Vertex> corners = draw_test::quadCorners(frame);
        // Bottom left, bottom right, top left, top right.
        for (int corner : {0, 1, 3, 2}) vertices.push_back(corners[size_t(corner)]);
      }
      ZSmartPtr<ZGLVertexBuffer> buffer = scene.vertexBuffer(vertices);
      scene.beginFrame(kClear);
      scene.prepare(buffer.get(), scene.fillProgram());
      EXPECT_EQ(buffer->prepareDraw(nullptr, c.startWord), 0);
      const float red[4] = {1, 0, 0, 1};
      scene.manager()->writeFragmentUniforms(red, sizeof red, 0);
      EXPECT_EQ(buffer->draw(6, 4), 0);
      return scene.presentFrame();
    });
    Picture expected(160, 120, kClear);
    const ZRect& frame = frames[c.quad];
    expected.fillRect(int64_t(frame.x), 120 - int64_t(frame.y + frame.height), 20, 20, kRed);
    EXPECT_TRUE(samePicture(picture, expected));
  }
}

// --- Blending

// The weight (0 … 255) of a factor code of setBlendFactors: 1 One, 2
// SourceAlpha, 3 OneMinusSourceAlpha, 4 DestinationAlpha, 5
// OneMinusDestinationAlpha, any other Zero.
uint32_t factorWeight(int32_t code, RGBA s, RGBA d) {
  switch (code) {
    case 1: return 255;
    case 2: return s.a;
    case 3: return 255u - s.a;
    case 4: return d.a;
    case 5: return 255u - d.a;
    default: return 0;
  }
}

// Source over destination with the factor codes (source colour, destination
// colour, source alpha, destination alpha), each channel min(255, (s·Fs +
// d·Fd + 127) / 255).
RGBA blended(RGBA s, RGBA d, const int32_t codes[4]) {
  auto channel = [](uint32_t source, uint32_t sourceWeight, uint32_t destination, uint32_t destinationWeight) {
    return uint8_t(std::min(255u, (source * sourceWeight + destination * destinationWeight + 127) / 255));
  };
  const uint32_t sc = factorWeight(codes[0], s, d), dc = factorWeight(codes[1], s, d);
  const uint32_t sa = factorWeight(codes[2], s, d), da = factorWeight(codes[3], s, d);
  return {channel(s.r, sc, d.r, dc), channel(s.g, sc, d.g, dc), channel(s.b, sc, d.b, dc), channel(s.a, sa, d.a, da)};
}

TEST(DrawTest, BlendingModesBlendTheQuadOverTheTarget) {
  constexpr RGBA kSource{200, 100, 50, 128};
  struct Case {
    const char* name;
    int32_t mode;
    int32_t factors[4];
    // The factor codes the mode stands for; none: the source replaces the
    // target.
    std::optional<std::array<int32_t, 4>> applied;
  };
  const Case cases[] = {
      {"off", 0, {0, 0, 0, 0}, std::nullopt},
      {"source alpha", 1, {0, 0, 0, 0}, std::array<int32_t, 4>{2, 3, 2, 3}},
      {"premultiplied", 2, {0, 0, 0, 0}, std::array<int32_t, 4>{1, 3, 1, 3}},
      {"replace", 3, {0, 0, 0, 0}, std::array<int32_t, 4>{1, 0, 1, 0}},
      {"factors", 4, {4, 5, 1, 6}, std::array<int32_t, 4>{4, 5, 1, 6}},
      {"other factors", 4, {2, 3, 0, 1}, std::array<int32_t, 4>{2, 3, 0, 1}},
      {"unknown mode", 5, {1, 1, 1, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = drawnAlike([&] {
      DrawScene scene(64, 48);
      if (!scene.ready()) return Picture{};
      ZSmartPtr<ZGLVertexBuffer> quad = scene.quad(ZRect{8, 8, 16, 16});
      scene.beginFrame(kClear);
      scene.manager()->setBlendingEnabled(c.mode);
      scene.manager()->setBlendFactors(c.factors[0], c.factors[1], c.factors[2], c.factors[3]);
      scene.fill(quad.get(), kSource);
      return scene.presentFrame();
    });
    Picture expected(64, 48, kClear);
    expected.fillRect(8, 24, 16, 16, c.applied ? blended(kSource, kClear, c.applied->data()) : kSource);
    EXPECT_TRUE(samePicture(picture, expected));
  }
}

// --- A draw of nothing

TEST(DrawTest, ADrawOfNothingStillResolvesThePipelineAndSendsTheState) {
  Picture afterNothing;
  const Picture picture = drawnAlike([&] {
    DrawScene scene(320, 240);
    if (!scene.ready()) return Picture{};
    ZSmartPtr<ZGLVertexBuffer> quad = scene.quad(ZRect{0, 0, 320, 240});
    scene.beginFrame(kClear);
    ZGLMetalStateManager* manager = scene.manager();
    smResetCounters();
    const uint64_t cached = manager->pipelineCacheCount();
    scene.prepare(quad.get(), scene.fillProgram());
    const float red[4] = {1, 0, 0, 1};
    manager->writeFragmentUniforms(red, sizeof red, 0);
    // The quad fills the viewport, which now is the bottom left quarter.
    manager->setViewport(0, 0, 160, 120);
    EXPECT_EQ(quad->draw(4, 0), 0);
    EXPECT_EQ(manager->pipelineCacheCount(), cached + 1);
    EXPECT_EQ(smCounters().pipelineStatesCreated.load(), 1);
    EXPECT_EQ(manager->pendingPipelineFlags(), 0u);
    EXPECT_EQ(manager->pendingEncoderFlags(), 0u);
    // Nothing pending: the next draw uses what the empty one sent.
    EXPECT_EQ(quad->drawAll(4), 0);
    EXPECT_EQ(smCounters().pipelineStatesCreated.load(), 1);
    return scene.presentFrame();
  });
  Picture expected(320, 240, kClear);
  expected.fillRect(0, 120, 160, 120, kRed);
  EXPECT_TRUE(samePicture(picture, expected));
}

TEST(DrawTest, ADrawOfNothingChangesNoPixel) {
  const Picture picture = drawnAlike([] {
    DrawScene scene(320, 240);
    if (!scene.ready()) return Picture{};
    ZSmartPtr<ZGLVertexBuffer> quad = scene.quad(ZRect{0, 0, 320, 240});
    scene.beginFrame(kClear);
    scene.fill(quad.get(), kRed, 4, 0);
    return scene.presentFrame();
  });
  EXPECT_TRUE(samePicture(picture, Picture(320, 240, kClear)));
}

// --- Viewport and scissor

TEST(DrawTest, ViewportAndScissorPlaceAndClipTheDrawInTheFlippedTarget) {
  // A 300 × 200 target; each case draws a quad that fills its viewport, in
  // the order given, one frame each: the state carries over.
  struct Case {
    const char* name;
    int32_t viewport[4];
    bool scissor;
    double scissorRect[4];
    // Columns x … x + w − 1 and rows y … y + h − 1 of the picture (top
    // first) that are drawn.
    int64_t drawn[4];
  };
  const Case cases[] = {
      {"viewport", {0, 10, 100, 50}, false, {0, 0, 0, 0}, {0, 140, 100, 50}},
      // Scissor rows 200 − 20 − 100 = 80 … 179, within the viewport's 140 … 189.
      {"scissor", {0, 10, 100, 50}, true, {20, 20, 30, 100}, {20, 140, 30, 40}},
      {"scissor off after a viewport change", {50, 100, 80, 60}, false, {20, 20, 30, 100}, {50, 40, 80, 60}},
      {"scissor partly outside", {0, 0, 300, 200}, true, {-10, -10, 40, 30}, {0, 180, 30, 20}},
      {"scissor wholly outside", {0, 0, 300, 200}, true, {400, 0, 10, 10}, {0, 0, 0, 0}},
      {"scissor off, whole target", {0, 0, 300, 200}, false, {400, 0, 10, 10}, {0, 0, 300, 200}},
  };
  std::vector<Picture> pictures;
  drawnAlike([&] {
    pictures.clear();
    DrawScene scene(300, 200);
    if (!scene.ready()) return Picture{};
    for (const Case& c : cases) {
      const int32_t* v = c.viewport;
      ZSmartPtr<ZGLVertexBuffer> quad = scene.quad(ZRect{0, 0, double(v[2]), double(v[3])});
      scene.beginFrame(kClear);
      scene.setViewport(v[0], v[1], v[2], v[3]);
      scene.manager()->setScissorRect(c.scissorRect[0], c.scissorRect[1], c.scissorRect[2], c.scissorRect[3]);
      scene.manager()->setScissorEnabled(c.scissor);
      scene.fill(quad.get(), kRed);
      pictures.push_back(scene.presentFrame());
    }
    return draw_test::stacked(pictures);
  });
  ASSERT_EQ(pictures.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int64_t* d = cases[i].drawn;
    Picture expected(300, 200, kClear);
    expected.fillRect(d[0], d[1], d[2], d[3], kRed);
    EXPECT_TRUE(samePicture(pictures[i], expected));
  }
}

TEST(DrawTest, TurningTheScissorOffAfterAViewportChangeInAFrameDrawsTheWholeViewport) {
  const Picture picture = drawnAlike([] {
    DrawScene scene(300, 200);
    if (!scene.ready()) return Picture{};
    ZGLMetalStateManager* manager = scene.manager();
    ZSmartPtr<ZGLVertexBuffer> first = scene.quad(ZRect{0, 0, 100, 50});
    ZSmartPtr<ZGLVertexBuffer> second = scene.quad(ZRect{0, 0, 80, 60});
    scene.beginFrame(kClear);
    scene.setViewport(0, 10, 100, 50);
    manager->setScissorEnabled(true);
    manager->setScissorRect(20, 20, 30, 100);
    scene.fill(first.get(), kRed);
    scene.setViewport(150, 100, 80, 60);
    manager->setScissorEnabled(false);
    scene.fill(second.get(), kGreen);
    return scene.presentFrame();
  });
  // The first quad in rows 140 … 179 of its viewport's 140 … 189, columns
  // 20 … 49; the second in all of its viewport: rows 200 − 160 = 40 … 99,
  // columns 150 … 229.
  Picture expected(300, 200, kClear);
  expected.fillRect(20, 140, 30, 40, kRed);
  expected.fillRect(150, 40, 80, 60, kGreen);
  EXPECT_TRUE(samePicture(picture, expected));
}

// --- Depth

TEST(DrawTest, WithTheDepthTestTheNearerQuadWinsInEitherOrder) {
  // In the engine's coordinates z = −0.25 is nearer than z = −0.75 (the
  // projection looks down −z); both lie inside its depth range.
  const ZRect nearFrame{40, 40, 120, 100}, farFrame{100, 80, 120, 100};
  struct Case {
    const char* name;
    bool depthTest;
    bool nearFirst;
    RGBA overlap;
  };
  const Case cases[] = {
      {"near first", true, true, kRed},
      {"far first", true, false, kRed},
      {"no depth test, far last", false, true, kGreen},
      {"no depth test, near last", false, false, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = drawnAlike([&] {
      DrawScene scene(320, 240);
      if (!scene.ready()) return Picture{};
      ZSmartPtr<ZGLVertexBuffer> nearQuad = scene.quad(nearFrame, -0.25f);
      ZSmartPtr<ZGLVertexBuffer> farQuad = scene.quad(farFrame, -0.75f);
      // Begins with colour and depth (to 1.0) cleared.
      scene.beginFrame(kClear);
      scene.manager()->setDepthTestEnabled(c.depthTest);
      if (c.nearFirst) {
        scene.fill(nearQuad.get(), kRed);
        scene.fill(farQuad.get(), kGreen);
      } else {
        scene.fill(farQuad.get(), kGreen);
        scene.fill(nearQuad.get(), kRed);
      }
      return scene.presentFrame();
    });
    // Near: columns 40 … 159, rows 240 − 140 = 100 … 199; far: columns
    // 100 … 219, rows 60 … 159; they share columns 100 … 159, rows 100 … 159.
    Picture expected(320, 240, kClear);
    expected.fillRect(40, 100, 120, 100, kRed);
    expected.fillRect(100, 60, 120, 100, kGreen);
    expected.fillRect(100, 100, 60, 60, c.overlap);
    EXPECT_TRUE(samePicture(picture, expected));
  }
}

// --- An off-screen frame buffer

constexpr int64_t kOffScreenWidth = 64;
constexpr int64_t kOffScreenHeight = 32;

// Draws into a 64 × 32 frame buffer (blue, with a red bottom-left quarter and
// a green top-right quarter), then shows it 1:1 with its bottom left corner
// at (100, 50) of the current frame's default target.
void drawThroughFrameBuffer(DrawScene& scene, ZGLFrameBuffer* frameBuffer, ZGLTexture* texture) {
  scene.drawIntoFrameBuffer(frameBuffer, kBlue, kOffScreenWidth, kOffScreenHeight);
  ZSmartPtr<ZGLVertexBuffer> bottomLeft = scene.quad(ZRect{0, 0, 32, 16});
  ZSmartPtr<ZGLVertexBuffer> topRight = scene.quad(ZRect{32, 16, 32, 16});
  scene.fill(bottomLeft.get(), kRed);
  scene.fill(topRight.get(), kGreen);

  scene.drawIntoFrame();
  ZSmartPtr<ZGLVertexBuffer> shown = scene.quad(ZRect{100, 50, kOffScreenWidth, kOffScreenHeight});
  scene.drawTextured(shown.get(), texture, 1.0f);
}

// The picture of that frame: the frame buffer's rows 0 … 31 at rows 240 − 82
// = 158 … 189, columns 100 … 163.
Picture frameBufferPicture(bool rgbaOrder) {
  Picture expected(320, 240, kClear, rgbaOrder);
  expected.fillRect(100, 158, 64, 32, kBlue);
  expected.fillRect(100, 158 + 16, 32, 16, kRed);
  expected.fillRect(100 + 32, 158, 32, 16, kGreen);
  return expected;
}

TEST(DrawTest, AFrameBufferDrawnIntoIsSampledInTheSameFrame) {
  struct Pictures {
    Picture presented, keptOrder, swapped;
  };
  Pictures pictures;
  drawnAlike([&] {
    DrawScene scene(320, 240);
    if (!scene.ready()) return Picture{};
    ZSmartPtr<ZGLFrameBuffer> frameBuffer = scene.manager()->newFrameBuffer(false, false);
    ZSmartPtr<ZGLTexture> texture = scene.manager()->newRenderTargetTexture({kOffScreenWidth, kOffScreenHeight});
    EXPECT_TRUE(frameBuffer && texture);
    if (!frameBuffer || !texture) return Picture{};
    EXPECT_EQ(frameBuffer->setTexture(texture.get()), 0);

    scene.beginFrame(kClear);
    drawThroughFrameBuffer(scene, frameBuffer.get(), texture.get());
    pictures.presented = scene.presentFrame();

    // The same into an off-screen image of the drawable's size, read back.
    scene.beginOffScreenFrame(kClear);
    drawThroughFrameBuffer(scene, frameBuffer.get(), texture.get());
    scene.endFrame();
    pictures.keptOrder = scene.readBack(1);
    pictures.swapped = scene.readBack(0);
    return draw_test::stacked({pictures.presented, pictures.keptOrder, pictures.swapped});
  });
  EXPECT_TRUE(samePicture(pictures.presented, frameBufferPicture(false)));
  EXPECT_TRUE(samePicture(pictures.keptOrder, frameBufferPicture(false)));
  EXPECT_TRUE(samePicture(pictures.swapped, frameBufferPicture(true)));
}

TEST(DrawTest, ATextureSampledBeforeItHadContentFollowsAFilterSetMeanwhile) {
  // A 2 × 1 render target, red on the left and blue on the right, shown
  // eight times wider: taking the closest texel, columns 8 … 11 are red and
  // 12 … 15 blue, with no mix between them.
  const Picture picture = drawnAlike([] {
    DrawScene scene(32, 16);
    if (!scene.ready()) return Picture{};
    ZGLMetalStateManager* manager = scene.manager();
    ZSmartPtr<ZGLTexture> texture = manager->newRenderTargetTexture({2, 1});
    ZSmartPtr<ZGLFrameBuffer> frameBuffer = manager->newFrameBuffer(false, false);
    EXPECT_TRUE(texture && frameBuffer);
    if (!texture || !frameBuffer) return Picture{};
    EXPECT_EQ(frameBuffer->setTexture(texture.get()), 0);
    ZSmartPtr<ZGLVertexBuffer> left = scene.quad(ZRect{0, 0, 1, 1});
    ZSmartPtr<ZGLVertexBuffer> shown = scene.quad(ZRect{8, 8, 8, 4});

    // Drawn once while it holds nothing yet, with the smooth filter.
    scene.beginFrame(kClear);
    scene.drawTextured(shown.get(), texture.get(), 1.0f);
    texture->setFilter(kZGLTextureFilterPixelated);

    scene.drawIntoFrameBuffer(frameBuffer.get(), kBlue, 2, 1);
    scene.fill(left.get(), kRed);
    scene.drawIntoFrame();
    scene.drawTextured(shown.get(), texture.get(), 1.0f);
    return scene.presentFrame();
  });
  Picture expected(32, 16, kClear);
  expected.fillRect(8, 4, 4, 4, kRed);
  expected.fillRect(12, 4, 4, 4, kBlue);
  EXPECT_TRUE(samePicture(picture, expected));
}

// --- The pipeline cache across frames

TEST(DrawTest, AStateNoDrawUsesForFourFramesIsGoneAtTheStartOfTheFifth) {
  drawnAlike([] {
    DrawScene scene(320, 240);
    if (!scene.ready()) return Picture{};
    ZGLMetalStateManager* manager = scene.manager();
    ZSmartPtr<ZGLVertexBuffer> left = scene.quad(ZRect{0, 0, 160, 240});
    ZSmartPtr<ZGLVertexBuffer> right = scene.quad(ZRect{160, 0, 160, 240});
    Picture both(320, 240, kClear);
    both.fillRect(0, 0, 160, 240, kRed);
    both.fillRect(160, 0, 160, 240, kGreen);
    Picture rightOnly(320, 240, kClear);
    rightOnly.fillRect(160, 0, 160, 240, kGreen);
    smResetCounters();

    // Frame 1 uses two states: blending modes 1 and 2.
    scene.beginFrame(kClear);
    manager->setBlendingEnabled(kZGLBlendingAlpha);
    scene.fill(left.get(), kRed);
    ZSmartPtr<ZGLMetalPipelineState> unused(manager->currentPipelineState());
    manager->setBlendingEnabled(kZGLBlendingPremultiplied);
    scene.fill(right.get(), kGreen);
    ZSmartPtr<ZGLMetalPipelineState> used(manager->currentPipelineState());
    EXPECT_TRUE(samePicture(scene.presentFrame(), both));
    EXPECT_NE(unused, used);
    EXPECT_EQ(smCounters().pipelineStatesCreated.load(), 2);

    // Frames 2 to 5 draw with the second state only, which comes from the
    // cache every time.
    for (int frame = 2; frame <= 5; ++frame) {
      SCOPED_TRACE(frame);
      scene.beginFrame(kClear);
      EXPECT_TRUE(manager->pipelineCacheContains(unused.get()));
      scene.fill(right.get(), kGreen);
      EXPECT_EQ(manager->currentPipelineState(), used.get());
      EXPECT_TRUE(samePicture(scene.presentFrame(), rightOnly));
      EXPECT_TRUE(manager->pipelineCacheContains(unused.get()));
      EXPECT_EQ(smCounters().pipelineStatesCreated.load(), 2);
    }

    // Frame 6 begins without the first state; drawing with it makes a new one.
    scene.beginFrame(kClear);
    EXPECT_FALSE(manager->pipelineCacheContains(unused.get()));
    EXPECT_TRUE(manager->pipelineCacheContains(used.get()));
    scene.fill(right.get(), kGreen);
    manager->setBlendingEnabled(kZGLBlendingAlpha);
    scene.fill(left.get(), kRed);
    EXPECT_NE(manager->currentPipelineState(), unused.get());
    EXPECT_EQ(smCounters().pipelineStatesCreated.load(), 3);
    const Picture picture = scene.presentFrame();
    EXPECT_TRUE(samePicture(picture, both));
    return picture;
  });
}

}  // namespace
