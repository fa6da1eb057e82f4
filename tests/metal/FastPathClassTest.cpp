// Which fragment functions the rasteriser's fast loops draw for: those whose
// body was registered as one a fast loop repeats, whatever their name, and no
// other body, even under the name of one that was.

#include <gtest/gtest.h>

#include <vector>

#include "RasterTestSupport.h"
#include "platform/Metal/SMFastPath.h"

using namespace raster_test;

namespace {

// Anything else: plain green.
SMFloat4 greenPixel(const float*, const uint8_t*, const SMFragmentTextures&) { return {0, 1, 0, 1}; }

class FastPathClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fast = smFastPathsEnabled();
    smSetFastPathsEnabled(true);
    smResetFastPathCounters();
  }
  void TearDown() override { smSetFastPathsEnabled(m_fast); }

  // Draws a textured quad over the whole 4 × 4 target with the fragment
  // function and u_alpha 1.
  void drawWith(const ZSmartPtr<MTLFunction>& fragment) {
    MTLRenderPipelineDescriptor d = pipeline("raster_test_textured")->descriptor();
    d.fragmentFunction = fragment;
    const Vertex tl = at(0, 0, 4, 4, 0, 0), tr = at(4, 0, 4, 4, 1, 0), br = at(4, 4, 4, 4, 1, 1),
                 bl = at(0, 4, 4, 4, 0, 1);
    SMDrawCommand command = draw(zNew<MTLRenderPipelineState>(d), {tl, tr, br, tl, br, bl}, 4, 4);
    command.state.textures[0] = m_texture;
    command.state.samplers[0] = sampler(MTLSamplerMinMagFilter::Nearest);
    setFragmentColor(command, 1, 0, 0, 0);
    run(pass(m_target, {command}));
  }

  ZSmartPtr<MTLTexture> m_target = texture(MTLPixelFormat::BGRA8Unorm, 4, 4);
  ZSmartPtr<MTLTexture> m_texture = [] {
    ZSmartPtr<MTLTexture> t = texture(MTLPixelFormat::BGRA8Unorm, 2, 2);
    fill(t.get(), {10, 20, 30, 255});
    return t;
  }();
  bool m_fast = true;
};

TEST_F(FastPathClassTest, TheFastLoopFollowsTheBodyNotTheName) {
  struct Case {
    const char* name;
    const char* functionName;
    SMFragmentFunction body;
    SMFastShading shading;
    BGRA expected;
    bool fast;
  };
  const Case cases[] = {
      // The engine's name for the faded-alpha body, on another body: drawn
      // by that body, not by the loop its name once stood for.
      {"a known name on another body", "texturing_pixel", &greenPixel, SMFastShading::None, {0, 255, 0, 255}, false},
      {"the repeated body under any name", "any_name_pixel", &fadedAlphaPixel, SMFastShading::AlphaOnly,
       {10, 20, 30, 255}, true},
      {"the repeated body not marked as such", "texturing_pixel", &fadedAlphaPixel, SMFastShading::None,
       {10, 20, 30, 255}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    smResetFastPathCounters();
    fill(m_target.get(), {});
    drawWith(zNew<MTLFunction>(c.functionName, c.body, c.shading));
    EXPECT_EQ(pixel(m_target.get(), 0, 0), c.expected);
    EXPECT_EQ(pixel(m_target.get(), 3, 3), c.expected);
    EXPECT_EQ(smFastPathCounters().triangles.load() > 0, c.fast);
  }
}

TEST_F(FastPathClassTest, ALibraryFunctionTakesTheClassRegisteredWithItsBody) {
  SMShaderRegistry::registerFragmentFunction("fast_class_test_pixel", &fadedAlphaPixel, SMFastShading::AlphaOnly);
  const ZSmartPtr<MTLFunction> marked = zNew<MTLLibrary>()->newFunctionWithName("fast_class_test_pixel");
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->fastShading(), SMFastShading::AlphaOnly);
  // Another body under the name brings its own class; the function made
  // before keeps its body and class.
  SMShaderRegistry::registerFragmentFunction("fast_class_test_pixel", &greenPixel);
  const ZSmartPtr<MTLFunction> replaced = zNew<MTLLibrary>()->newFunctionWithName("fast_class_test_pixel");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->fastShading(), SMFastShading::None);
  EXPECT_EQ(marked->fragmentBody(), &fadedAlphaPixel);
  EXPECT_EQ(marked->fastShading(), SMFastShading::AlphaOnly);
}

}  // namespace
