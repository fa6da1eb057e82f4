// Draws recorded as the state changed since the draw before: what is recorded
// for which call, and a pass of draws in many states drawing exactly what
// the same draws draw each in a pass of its own.

#include <gtest/gtest.h>

#include <vector>

#include "RasterTestSupport.h"
#include "platform/Metal/SMDrawRecorder.h"

using namespace raster_test;

namespace {

size_t changesOfLastDraw(const SMRenderPass& pass) {
  const uint32_t before = pass.draws.size() > 1 ? pass.draws[pass.draws.size() - 2].changesEnd : 0;
  return pass.draws.back().changesEnd - before;
}

TEST(DrawRecorderTest, ADrawRecordsWhatWasSetSinceTheDrawBefore) {
  const ZSmartPtr<MTLRenderPipelineState> solid = pipeline("raster_test_uniform_color");
  const ZSmartPtr<MTLBuffer> uniforms = MTLBuffer::create(256);
  const ZSmartPtr<MTLTexture> image = texture(MTLPixelFormat::BGRA8Unorm, 2, 2);
  SMRenderPass pass;
  SMDrawRecorder recorder;
  struct Case {
    const char* what;
    void (*set)(SMDrawRecorder&, MTLRenderPipelineState*, MTLBuffer*, MTLTexture*);
    size_t changes;
  };
  const Case cases[] = {
      {"the first draw's pipeline, viewport and scissor",
       [](SMDrawRecorder& r, MTLRenderPipelineState* p, MTLBuffer*, MTLTexture*) {
         r.setPipeline(p);
         r.setViewport({0, 0, 4, 4, 0, 1});
         r.setScissor({0, 0, 4, 4});
       },
       3},
      {"nothing", [](SMDrawRecorder&, MTLRenderPipelineState*, MTLBuffer*, MTLTexture*) {}, 0},
      {"what is set already",
       [](SMDrawRecorder& r, MTLRenderPipelineState* p, MTLBuffer*, MTLTexture*) {
         r.setPipeline(p);
         r.setViewport({0, 0, 4, 4, 0, 1});
         r.setCullMode(MTLCullMode::None);
       },
       0},
      {"a uniform binding", [](SMDrawRecorder& r, MTLRenderPipelineState*, MTLBuffer* u,
                               MTLTexture*) { r.setVertexBuffer(1, u, 16, 64); },
       1},
      {"the same buffer at another offset, twice",
       [](SMDrawRecorder& r, MTLRenderPipelineState*, MTLBuffer* u, MTLTexture*) {
         r.setVertexBuffer(1, u, 32, 64);
         r.setVertexBuffer(1, u, 48, 64);
       },
       1},
      {"both stages' uniforms and a texture",
       [](SMDrawRecorder& r, MTLRenderPipelineState*, MTLBuffer* u, MTLTexture* t) {
         r.setVertexBuffer(1, u, 64, 64);
         r.setFragmentBuffer(1, u, 128, 16);
         r.setTexture(0, t);
       },
       3},
      {"culling and winding, which travel together",
       [](SMDrawRecorder& r, MTLRenderPipelineState*, MTLBuffer*, MTLTexture*) {
         r.setCullMode(MTLCullMode::Back);
         r.setWinding(MTLWinding::CounterClockwise);
       },
       1},
      // −0 and +0 compare equal, but a draw must run with the bits it was
      // given.
      {"a viewport that differs only in the sign of a zero",
       [](SMDrawRecorder& r, MTLRenderPipelineState*, MTLBuffer*, MTLTexture*) {
         r.setViewport({-0.0, 0, 4, 4, 0, 1});
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(recorder, solid.get(), uniforms.get(), image.get());
    recorder.appendDraw(pass, SMDraw{});
    EXPECT_EQ(changesOfLastDraw(pass), c.changes);
  }
  EXPECT_EQ(pass.draws.size(), std::size(cases));
}

// A pass of draws in changing state, some set back to what an earlier draw
// used, against each draw alone in a pass of its own over the same picture.
TEST(DrawRecorderTest, APassDrawsWhatItsDrawsDrawEachAlone) {
  const ZSmartPtr<MTLRenderPipelineState> solid = pipeline("raster_test_uniform_color");
  const ZSmartPtr<MTLRenderPipelineState> blended =
      pipeline("raster_test_uniform_color", blendFactors(MTLBlendFactor::One, MTLBlendFactor::OneMinusSourceAlpha));
  const ZSmartPtr<MTLRenderPipelineState> textured = pipeline("raster_test_textured");
  const ZSmartPtr<MTLTexture> image = texture(MTLPixelFormat::BGRA8Unorm, 2, 2);
  fill(image.get(), {10, 200, 30, 255});

  std::vector<Vertex> whole = quad(0, 0, 8, 8, 8, 8);
  for (Vertex& v : whole) {
    v.v[0] = v.x > 0 ? 1.0f : 0.0f;
    v.v[1] = v.y > 0 ? 0.0f : 1.0f;
  }
  auto colored = [&](const ZSmartPtr<MTLRenderPipelineState>& p, float r, float g, float b, float a) {
    SMDrawCommand d = draw(p, whole, 8, 8);
    setFragmentColor(d, r, g, b, a);
    return d;
  };
  std::vector<SMDrawCommand> draws;
  draws.push_back(colored(solid, 1, 0, 0, 1));
  SMDrawCommand scissored = colored(blended, 0, 0.25f, 0, 0.5f);
  scissored.state.scissor = {2, 1, 4, 5};
  draws.push_back(scissored);
  SMDrawCommand sampled = draw(textured, whole, 8, 8);
  sampled.state.textures[0] = image;
  sampled.state.samplers[0] = sampler(MTLSamplerMinMagFilter::Nearest);
  sampled.state.viewport = {4, 0, 4, 8, 0, 1};
  draws.push_back(sampled);
  // Culled: the quad turns clockwise in the window.
  SMDrawCommand culled = colored(solid, 0, 0, 1, 1);
  culled.state.cullMode = MTLCullMode::Back;
  culled.state.winding = MTLWinding::CounterClockwise;
  draws.push_back(culled);
  // The second draw's state again, but for its colour.
  SMDrawCommand again = colored(blended, 0.25f, 0, 0.25f, 0.5f);
  again.state.scissor = {2, 1, 4, 5};
  again.state.viewport = {0, 0, 4, 4, 0, 1};
  draws.push_back(again);
  draws.push_back(draws[1]);

  const auto together = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
  const auto apart = texture(MTLPixelFormat::BGRA8Unorm, 8, 8);
  fill(together.get(), {40, 40, 40, 255});
  fill(apart.get(), {40, 40, 40, 255});
  run(pass(together, draws));
  for (const SMDrawCommand& d : draws) run(pass(apart, {d}));
  EXPECT_EQ(bytesOf(together.get()), bytesOf(apart.get()));
  // Each draw left its mark, so the comparison says something.
  EXPECT_EQ(pixel(together.get(), 0, 0), (BGRA{0, 0, 255, 255}));
  EXPECT_EQ(pixel(together.get(), 6, 3), (BGRA{10, 200, 30, 255}));
  EXPECT_NE(pixel(together.get(), 2, 1), (BGRA{0, 0, 255, 255}));
}

}  // namespace
