// Textured quads drawn by the fast loops write the bytes the general span
// loop writes, whichever way a quad is cut into triangles, wherever its sides
// fall on pixel centres, and beside quads that are not rectangles, whose rows
// differ from one another; the bands of the raster threads cut them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RasterTestSupport.h"
#include "platform/Metal/SMFastPath.h"

using namespace raster_test;

namespace {

constexpr int64_t kWidth = 40, kHeight = 300;

struct Point {
  double x, y;
};

// Corners clockwise from the top left, and the diagonal that cuts it: from
// the top left (tl → br) or from the top right (tr → bl).
struct Quad {
  Point corners[4];
  bool fromTopLeft;
};

Quad rectangle(double x0, double y0, double x1, double y1, bool fromTopLeft) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, fromTopLeft};
}

class FastQuadTest : public ::testing::Test {
 protected:
  void SetUp() override { m_fast = smFastPathsEnabled(); }
  void TearDown() override { smSetFastPathsEnabled(m_fast); }

  // The quads, one draw each, the texture stretched over each quad's
  // bounding box (u along x, v along y), over a target of known bytes.
  std::vector<uint8_t> drawn(const std::vector<Quad>& quads, MTLSamplerMinMagFilter filter, bool fast) {
    smSetFastPathsEnabled(true);
    const SMFastShading shading = fast ? SMFastShading::AlphaOnly : SMFastShading::None;
    MTLRenderPipelineDescriptor d = pipeline("raster_test_textured")->descriptor();
    d.fragmentFunction = zNew<MTLFunction>("fast_quad_test_pixel", &fadedAlphaPixel, shading);
    const ZSmartPtr<MTLRenderPipelineState> state = zNew<MTLRenderPipelineState>(d);
    std::vector<SMDrawCommand> draws;
    for (const Quad& q : quads) {
      double left = q.corners[0].x, right = left, top = q.corners[0].y, bottom = top;
      for (const Point& c : q.corners) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
      }
      Vertex v[4];
      for (int i = 0; i < 4; ++i) {
        const Point& c = q.corners[i];
        v[i] = at(c.x, c.y, kWidth, kHeight, static_cast<float>((c.x - left) / (right - left)),
                  static_cast<float>((c.y - top) / (bottom - top)));
      }
      const std::vector<Vertex> vertices =
          q.fromTopLeft ? std::vector<Vertex>{v[0], v[1], v[2], v[0], v[2], v[3]}
                        : std::vector<Vertex>{v[0], v[1], v[3], v[1], v[2], v[3]};
      SMDrawCommand command = draw(state, vertices, kWidth, kHeight);
      command.state.textures[0] = m_texture;
      command.state.samplers[0] = sampler(filter);
      setFragmentColor(command, 1, 0, 0, 0);
      draws.push_back(command);
    }
    setBytes(m_target.get(), m_background);
    smResetFastPathCounters();
    run(pass(m_target, draws));
    EXPECT_EQ(smFastPathCounters().triangles.load() > 0, fast);
    return bytesOf(m_target.get());
  }

  ZSmartPtr<MTLTexture> m_target = texture(MTLPixelFormat::BGRA8Unorm, kWidth, kHeight);
  std::vector<uint8_t> m_background = randomBytes(kWidth * kHeight * 4, 1);
  ZSmartPtr<MTLTexture> m_texture = [] {
    ZSmartPtr<MTLTexture> t = texture(MTLPixelFormat::BGRA8Unorm, 13, 19);
    setBytes(t.get(), randomBytes(13 * 19 * 4, 2));
    return t;
  }();
  bool m_fast = true;

 private:
  static std::vector<uint8_t> randomBytes(int64_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }
};

TEST_F(FastQuadTest, QuadsDrawTheGeneralLoopsBytes) {
  struct Case {
    const char* name;
    std::vector<Quad> quads;
  };
  const Case cases[] = {
      {"a rectangle on whole pixels cut from the top left", {rectangle(2, 3, 30, 60, true)}},
      {"a rectangle on whole pixels cut from the top right", {rectangle(2, 3, 30, 60, false)}},
      {"sides through pixel centres, cut from the top left", {rectangle(2.5, 3.5, 30.5, 60.5, true)}},
      {"sides through pixel centres, cut from the top right", {rectangle(2.5, 3.5, 30.5, 60.5, false)}},
      {"sides between pixel centres", {rectangle(1.3, 0.7, 17.8, 70.2, false)}},
      {"a rectangle one pixel wide and one tall", {rectangle(4, 5, 5, 40, true), rectangle(6, 10, 30, 11, false)}},
      {"a rectangle past the target's right and bottom", {rectangle(20.25, 30.75, 55, 90, true)}},
      {"a rectangle beside a trapezoid",
       {rectangle(1, 1, 18, 70, true), {{{20, 8}, {32, 8}, {36, 72}, {24, 72}}, true}}},
      {"a trapezoid cut from the top right beside a rectangle",
       {{{{4, 0}, {16, 0}, {20, 64}, {0, 64}}, false}, rectangle(20.5, 2, 38, 69.5, false)}},
      {"a rectangle across the bands", {rectangle(2.5, 3.5, 30.5, 290.5, true)}},
      {"tiles across the bands", {rectangle(0, 0, 24, 140, true), rectangle(24, 0, 40, 140, true),
                                  rectangle(0, 140, 24, 300, true), rectangle(24, 140, 40, 300, true)}},
      {"tiles of a layer", {rectangle(0, 0, 20, 24, true), rectangle(20, 0, 40, 24, true),
                            rectangle(0, 24, 20, 48, true), rectangle(20, 24, 40, 48, true),
                            rectangle(0, 48, 20, 72, true), rectangle(20, 48, 40, 72, true)}},
  };
  for (const MTLSamplerMinMagFilter filter : {MTLSamplerMinMagFilter::Nearest, MTLSamplerMinMagFilter::Linear}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (filter == MTLSamplerMinMagFilter::Linear ? ", linear" : ", nearest"));
      const std::vector<uint8_t> general = drawn(c.quads, filter, false);
      EXPECT_NE(general, m_background);
      EXPECT_EQ(drawn(c.quads, filter, true), general);
    }
  }
}

}  // namespace
