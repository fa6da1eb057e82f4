// The built-in effects' shader functions, drawn through the Metal state
// manager into the headless view's drawable and compared with colours worked
// out here: where a quad lands under u_mvpMatrix, what each fragment function
// makes of its texture, alpha, colour or vertex colours, and that a program
// whose function is missing falls back to a stand-in that draws nothing.

#include <cmath>
#include <vector>

#include "../foundation/LogTestSupport.h"
#include "MetalBackendTestSupport.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLEffectCode.h"
#include "graphics/ZGLMatrix.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLTexture.h"
#include "metal/ZGLMetalShaderCreator.h"
#include "metal/ZGLMetalTexture.h"
#include "metal/ZGLMetalVertexState.h"
#include "metal/ZGLModelSettingsProxy.h"
#include "platform/Metal/SMSettings.h"

namespace {

using metal_backend_test::kViewHeight;
using metal_backend_test::kViewWidth;

struct RGBA {
  uint8_t r, g, b, a;
  bool operator==(const RGBA&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RGBA& p) {
  return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

// How a target stores a colour component in [0, 1].
uint8_t unorm8(float value) {
  return static_cast<uint8_t>(std::floor(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255 + 0.5f));
}

// The quad every test draws: pixels 10 to 39 across and 20 to 59 up from the
// bottom of the 300 × 200 drawable.
constexpr int32_t kLeft = 10, kBottom = 20, kWidth = 30, kHeight = 40;

// The clear colour, which every pixel outside a draw keeps.
constexpr RGBA kBackground = {0, 0, 255, 255};

class BuiltInShaderTest : public metal_backend_test::MetalBackendTest {
 protected:
  void SetUp() override {
    MetalBackendTest::SetUp();
    ZGLMetalShaderCreator::create()->createEffects(m_repository.get());
    m_manager->setClearColor(0, 0, 1, 1);
    startFrame();
  }

  // A new frame cleared to the background, unless one is being drawn.
  void startFrame() {
    if (m_manager->commandBuffer()) return;
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
    ASSERT_EQ(m_manager->clear(kZGLClearColor), 0);
    m_manager->setViewport(0, 0, kViewWidth, kViewHeight);
  }

  void TearDown() override {
    if (m_manager->commandBuffer()) m_manager->endFrame(0);
    m_repository = nullptr;
    MetalBackendTest::TearDown();
  }

  // The effect of that id with its program built and in use, drawing in the
  // view's pixels.
  ZGLEffect* useEffect(int32_t effectId) {
    ZGLEffect* effect = m_repository->effectWithId(effectId).get();
    EXPECT_TRUE(effect && effect->prepare(m_manager.get()));
    if (!effect || !effect->program()) return nullptr;
    effect->program()->use();
    EXPECT_TRUE(effect->setMvpMatrix(makeOrthoMatrix4(0, kViewWidth, 0, kViewHeight, -1, 1)));
    return effect;
  }

  // Draws the vertices (floats laid out as the settings say) as the
  // primitive, one vertex after another.
  void draw(const ZGLModelSettings& settings, const std::vector<float>& floats, int32_t primitive = 4) {
    int32_t perVertex = 0;
    for (int32_t size : settings.attributeSizes) perVertex += size;
    ZSmartPtr<MTLBuffer> buffer = m_device->newBufferWithBytes(floats.data(), int64_t(floats.size() * 4));
    ZSmartPtr<ZGLMetalVertexState> state =
        m_manager->vertexStateForLayout(ZGLModelSettingsProxy::create(settings).get());
    m_manager->setVertexBuffer(buffer.get(), 0);
    m_manager->setIndexBuffer(nullptr, 0);
    m_manager->setVertexState(state.get());
    ASSERT_EQ(m_manager->drawPrimitives(primitive, uint32_t(floats.size()) / uint32_t(perVertex), 0), 0);
  }

  // The quad as two triangles, each vertex's position (x, y, z) followed by
  // the given floats of its corner: bottom left, bottom right, top right, top
  // left.
  void drawQuad(const ZGLModelSettings& settings, const std::vector<std::vector<float>>& corners, float z = 0) {
    const float x0 = kLeft, x1 = kLeft + kWidth, y0 = kBottom, y1 = kBottom + kHeight;
    const float positions[4][3] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    std::vector<float> floats;
    for (int corner : {0, 1, 2, 2, 3, 0}) {
      floats.insert(floats.end(), positions[corner], positions[corner] + 3);
      floats.insert(floats.end(), corners[corner].begin(), corners[corner].end());
    }
    draw(settings, floats);
  }

  // Ends the frame and reads the pixels of the rectangle (origin at the
  // bottom left), top row first.
  std::vector<RGBA> read(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (m_manager->commandBuffer()) {
      EXPECT_EQ(m_manager->endFrame(0), 0);
    }
    std::vector<RGBA> pixels(size_t(width) * height);
    EXPECT_EQ(m_manager->readPixels(x, y, width, height, pixels.data(), 0), 0);
    return pixels;
  }

  // Every pixel of the drawable that the rectangle does not cover still has
  // the clear colour.
  void expectBackgroundOutside(int32_t x, int32_t y, int32_t width, int32_t height) {
    const std::vector<RGBA> all = read(0, 0, kViewWidth, kViewHeight);
    int64_t changed = 0;
    for (int32_t row = 0; row < kViewHeight; ++row) {
      const int32_t up = kViewHeight - 1 - row;
      for (int32_t column = 0; column < kViewWidth; ++column) {
        const bool inside = column >= x && column < x + width && up >= y && up < y + height;
        if (!inside && !(all[size_t(row) * kViewWidth + column] == kBackground)) ++changed;
      }
    }
    EXPECT_EQ(changed, 0) << "pixels outside the drawn rectangle changed";
  }

  ZSmartPtr<ZGLShaderRepo> m_repository = ZGLShaderRepo::create();
};

ZGLModelSettings settingsWith(std::initializer_list<std::pair<int, int32_t>> sizes) {
  ZGLModelSettings settings;
  for (const auto& [attribute, size] : sizes) {
    settings.attributeSizes[attribute] = size;
    settings.floatsPerVertex += size;
  }
  return settings;
}

// --- Textures: a 2 × 2 texture drawn over the quad with nearest sampling.

// Texels as (r, g, b, a), top row first. Every component is a multiple of 4,
// so a quarter or a half of it is a whole number and rounding never hangs on
// a half.
constexpr RGBA kTexels[2][2] = {{{200, 100, 48, 240}, {8, 252, 128, 4}}, {{0, 0, 0, 0}, {252, 4, 64, 128}}};

class TexturingTest : public BuiltInShaderTest {
 protected:
  void SetUp() override {
    BuiltInShaderTest::SetUp();
    m_texture = m_manager->newRenderTargetTexture({2, 2});
    ASSERT_TRUE(m_texture);
    m_texture->setFilter(kZGLTextureFilterPixelated);
    uint8_t bgra[16];
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) {
        const RGBA& t = kTexels[row][column];
        uint8_t* p = bgra + 8 * row + 4 * column;
        p[0] = t.b, p[1] = t.g, p[2] = t.r, p[3] = t.a;
      }
    zCastBorrowed<ZGLMetalTexture>(m_texture.get())
        ->metalTexture()
        ->replaceRegion(MTLRegionMake2D(0, 0, 2, 2), 0, bgra, 8);
  }

  // Draws the texture over the quad with the effect, the texture's bottom
  // (v = 1) at the quad's bottom, and answers the quad's pixels.
  std::vector<RGBA> drawTextured(int32_t effectId, float alpha) {
    ZGLEffect* effect = useEffect(effectId);
    if (!effect) return {};
    EXPECT_TRUE(effect->setAlpha(alpha));
    EXPECT_TRUE(effect->bindTexture(m_texture.get(), 0));
    drawQuad(settingsWith({{0, 3}, {2, 2}}), {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    return read(kLeft, kBottom, kWidth, kHeight);
  }

  // The texel under the quad's pixel (column, row from the top) with nearest
  // sampling: u = (column + ½) / width, v = (row + ½) / height.
  // No pixel centre lies on a texel boundary, so there is no tie to break.
  static const RGBA& texelAt(int32_t column, int32_t row) {
    return kTexels[(row + 0.5) / kHeight < 0.5 ? 0 : 1][(column + 0.5) / kWidth < 0.5 ? 0 : 1];
  }

  ZSmartPtr<ZGLTexture> m_texture;
};

uint8_t scaled(uint8_t component, float alpha) { return unorm8(float(component) / 255 * alpha); }

// Effect 2 fades the alpha channel only (the render trees' images); effect 3
// scales all four channels, which keeps premultiplied colour premultiplied.
TEST_F(TexturingTest, TheTexturingEffectsApplyAlpha) {
  struct Case {
    int32_t effectId;
    bool scalesColour;
  };
  for (const Case& c : {Case{ZGLMetalShaderCreator::kEffectTexturing, false},
                        Case{ZGLMetalShaderCreator::kEffectTexturingPremultiplied, true}}) {
    for (float alpha : {1.0f, 0.5f, 0.25f}) {
      SCOPED_TRACE(testing::Message() << "effect " << c.effectId << ", alpha " << alpha);
      startFrame();
      const std::vector<RGBA> pixels = drawTextured(c.effectId, alpha);
      ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
      const float colourAlpha = c.scalesColour ? alpha : 1;
      for (int32_t row = 0; row < kHeight; ++row)
        for (int32_t column = 0; column < kWidth; ++column) {
          const RGBA& t = texelAt(column, row);
          const RGBA expected{scaled(t.r, colourAlpha), scaled(t.g, colourAlpha), scaled(t.b, colourAlpha),
                              scaled(t.a, alpha)};
          ASSERT_EQ(pixels[size_t(row) * kWidth + column], expected) << "column " << column << ", row " << row;
        }
    }
  }
}

TEST_F(TexturingTest, TheQuadCoversExactlyItsPixels) {
  drawTextured(ZGLMetalShaderCreator::kEffectTexturingPremultiplied, 1);
  expectBackgroundOutside(kLeft, kBottom, kWidth, kHeight);
}

// --- Flat fill.

TEST_F(BuiltInShaderTest, FillingDrawsTheColourAsGiven) {
  ZGLEffect* effect = useEffect(ZGLMetalShaderCreator::kEffectFilling);
  ASSERT_TRUE(effect);
  // Already premultiplied by the caller: nothing is multiplied again.
  ASSERT_TRUE(effect->setColor(0.2f, 0.4f, 0.6f, 0.8f));
  drawQuad(settingsWith({{0, 3}}), {{}, {}, {}, {}});
  const RGBA expected{unorm8(0.2f), unorm8(0.4f), unorm8(0.6f), unorm8(0.8f)};
  EXPECT_EQ(expected, (RGBA{51, 102, 153, 204}));
  EXPECT_EQ(read(kLeft, kBottom, kWidth, kHeight), std::vector<RGBA>(size_t(kWidth) * kHeight, expected));
  expectBackgroundOutside(kLeft, kBottom, kWidth, kHeight);
}

TEST_F(BuiltInShaderTest, TheMatrixPlacesTheQuad) {
  ZGLEffect* effect = useEffect(ZGLMetalShaderCreator::kEffectFilling);
  ASSERT_TRUE(effect);
  // Moved 100 right and 50 up, then the view's projection.
  ZGLMatrix matrix = makeOrthoMatrix4(0, kViewWidth, 0, kViewHeight, -1, 1);
  translateMatrix4(matrix, 100, 50, 0);
  ASSERT_TRUE(effect->setMvpMatrix(matrix));
  ASSERT_TRUE(effect->setColor(1, 1, 1, 1));
  drawQuad(settingsWith({{0, 3}}), {{}, {}, {}, {}});
  EXPECT_EQ(read(kLeft + 100, kBottom + 50, kWidth, kHeight),
            std::vector<RGBA>(size_t(kWidth) * kHeight, RGBA{255, 255, 255, 255}));
  expectBackgroundOutside(kLeft + 100, kBottom + 50, kWidth, kHeight);
}

// --- Colours from the vertices.

TEST_F(BuiltInShaderTest, VertexColourTakesAttributeThree) {
  struct Case {
    int32_t components;
    std::vector<float> color;
    RGBA expected;
  };
  // Three components leave alpha at 1, as a component the model does not
  // supply reads.
  for (const Case& c :
       {Case{4, {0.2f, 0.4f, 0.6f, 0.8f}, {51, 102, 153, 204}}, Case{3, {1, 0.2f, 0}, {255, 51, 0, 255}}}) {
    SCOPED_TRACE(c.components);
    startFrame();
    ASSERT_TRUE(useEffect(ZGLMetalShaderCreator::kEffectVertexColor));
    drawQuad(settingsWith({{0, 3}, {3, c.components}}), {c.color, c.color, c.color, c.color});
    EXPECT_EQ(read(kLeft, kBottom, kWidth, kHeight), std::vector<RGBA>(size_t(kWidth) * kHeight, c.expected));
  }
}

TEST_F(BuiltInShaderTest, VertexColourIsInterpolated) {
  ASSERT_TRUE(useEffect(ZGLMetalShaderCreator::kEffectVertexColor));
  // Red rises from 0 at the left edge to 1 at the right edge.
  const std::vector<float> left{0, 0, 0, 1}, right{1, 0, 0, 1};
  drawQuad(settingsWith({{0, 3}, {3, 4}}), {left, right, right, left});
  const std::vector<RGBA> pixels = read(kLeft, kBottom, kWidth, 1);
  // At the pixel centres red is (column + ½) / 30, 8.5 × column + 4.25 in
  // 255ths: never near a half, so rounding is plain.
  for (int32_t column = 0; column < kWidth; ++column)
    EXPECT_EQ(pixels[column], (RGBA{unorm8(float((column + 0.5) / kWidth)), 0, 0, 255})) << "column " << column;
}

// --- Lines: colour per vertex, moved in depth by u_polygonOffset.

TEST_F(BuiltInShaderTest, LinesTakeTheVertexColourAndThePolygonOffset) {
  struct Case {
    int32_t effectId;
    float offset;
    bool drawn;
  };
  // The quad lies at depth 0.5 (z = −0.5 before the projection, which turns
  // z round); the offset moves it, and outside 0 … 1 it is clipped away.
  for (const Case& c :
       {Case{ZGLMetalShaderCreator::kEffectLines, 0, true}, Case{ZGLMetalShaderCreator::kEffectLines, 0.25f, true},
        Case{ZGLMetalShaderCreator::kEffectLines, 0.75f, false},
        Case{ZGLMetalShaderCreator::kEffectLines, -0.75f, false},
        Case{ZGLMetalShaderCreator::kEffectLineStrip, -0.25f, true},
        Case{ZGLMetalShaderCreator::kEffectLineStrip, 0.75f, false}}) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effectId << ", offset " << c.offset);
    startFrame();
    ZGLEffect* effect = useEffect(c.effectId);
    ASSERT_TRUE(effect);
    const ZGLUniformLocation& offset = effect->uniformLocation(ZGLEffect::kUniformPolygonOffset);
    ASSERT_EQ(effect->program()->setVector4Uniform(offset, c.offset, 0, 0, 0), 0);
    const std::vector<float> green{0, 1, 0, 1};
    drawQuad(settingsWith({{0, 3}, {3, 4}}), {green, green, green, green}, -0.5f);
    const RGBA expected = c.drawn ? RGBA{0, 255, 0, 255} : kBackground;
    EXPECT_EQ(read(kLeft, kBottom, kWidth, kHeight), std::vector<RGBA>(size_t(kWidth) * kHeight, expected));
  }
}

TEST_F(BuiltInShaderTest, LinesAndStripsDrawAlongTheirLength) {
  struct Case {
    int32_t effectId;
    int32_t primitive;
    std::vector<float> xs;
  };
  // Through the centres of row 50, from the centre of column 10 to that of
  // column 40, which ends the line; the strip turns nowhere but takes two
  // segments.
  for (const Case& c : {Case{ZGLMetalShaderCreator::kEffectLines, 1, {10.5f, 40.5f}},
                        Case{ZGLMetalShaderCreator::kEffectLineStrip, 2, {10.5f, 25.5f, 40.5f}}}) {
    SCOPED_TRACE(c.effectId);
    startFrame();
    ASSERT_TRUE(useEffect(c.effectId));
    std::vector<float> floats;
    for (float x : c.xs) floats.insert(floats.end(), {x, 50.5f, 0, 1, 0, 1, 1});
    draw(settingsWith({{0, 3}, {3, 4}}), floats, c.primitive);
    EXPECT_EQ(read(kLeft, 50, kWidth, 1), std::vector<RGBA>(size_t(kWidth), RGBA{255, 0, 255, 255}));
    expectBackgroundOutside(kLeft, 50, kWidth, 1);
  }
}

// --- The stand-in of a pipeline that cannot be made.

TEST_F(BuiltInShaderTest, AMissingFunctionFallsBackToAStandInThatDrawsNothing) {
  // The fill's layout with a vertex function the library lacks.
  auto* filling =
      zCastBorrowed<ZGLEffectTypedNames>(m_repository->effectWithId(ZGLMetalShaderCreator::kEffectFilling)->code());
  ASSERT_TRUE(filling);
  ZSmartPtr<ZGLEffect> effect =
      ZGLEffect::create(90, ZGLEffectTypedNames::create(zString("no_such_vertex").get(), filling->fragmentFunction(),
                                                        filling->uniformLayout())
                                .get());
  ASSERT_TRUE(effect->prepare(m_manager.get()));
  effect->program()->use();
  ASSERT_TRUE(effect->setMvpMatrix(makeOrthoMatrix4(0, kViewWidth, 0, kViewHeight, -1, 1)));
  ASSERT_TRUE(effect->setColor(1, 1, 1, 1));
  log_test::LogCapture log;
  drawQuad(settingsWith({{0, 3}}), {{}, {}, {}, {}});
  drawQuad(settingsWith({{0, 3}}), {{}, {}, {}, {}});
  ZGLMetalPipelineState* state = m_manager->currentPipelineState();
  ASSERT_TRUE(state && state->renderPipelineState());
  EXPECT_EQ(state->renderPipelineState()->descriptor().vertexFunction->name(), "dummy_vertex");
  // Reported once for the key, however often it is drawn.
  const std::string text = log.text();
  EXPECT_NE(text.find("Failed to create pipeline state"), std::string::npos);
  EXPECT_EQ(text.find("Failed to create pipeline state"), text.rfind("Failed to create pipeline state"));
  EXPECT_EQ(text.find("Failed to create dummy pipeline state"), std::string::npos);
  expectBackgroundOutside(0, 0, 0, 0);
}

// --- The pipeline cache behind the effects.

TEST_F(BuiltInShaderTest, EachDistinctStateBuildsOnePipeline) {
  const ZGLModelSettings settings = settingsWith({{0, 3}});
  auto drawWith = [&](int32_t effectId) {
    ZGLEffect* effect = useEffect(effectId);
    ASSERT_TRUE(effect);
    effect->setColor(1, 0, 0, 1);
    drawQuad(settings, {{}, {}, {}, {}});
  };
  const int64_t before = smCounters().pipelineStatesCreated.load();
  drawWith(ZGLMetalShaderCreator::kEffectFilling);
  drawWith(ZGLMetalShaderCreator::kEffectFilling);
  EXPECT_EQ(smCounters().pipelineStatesCreated.load(), before + 1);
  m_manager->setBlendingEnabled(kZGLBlendingPremultiplied);
  drawWith(ZGLMetalShaderCreator::kEffectFilling);
  EXPECT_EQ(smCounters().pipelineStatesCreated.load(), before + 2);
  // Back to the first state, in the next frame: from the cache.
  ASSERT_EQ(m_manager->endFrame(0), 0);
  startFrame();
  m_manager->setBlendingEnabled(kZGLBlendingOff);
  drawWith(ZGLMetalShaderCreator::kEffectFilling);
  EXPECT_EQ(smCounters().pipelineStatesCreated.load(), before + 2);
}

}  // namespace
