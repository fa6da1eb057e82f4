#pragma once
// Drawing through the Metal state manager the way the engine does, into a
// headless view's drawable, and looking at the pixels: a scene of a given
// drawable size, the tests' own effect (a textured program and a filling one),
// quads and vertex buffers in the engine's layout, pictures to compare, and a
// helper that draws everything with one and with four raster threads and
// expects the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLVertexBuffer.h"
#include "metal/ZGLMetalContext.h"
#include "metal/ZGLMetalStateManager.h"
#include "metal/ZGLMetalTexture.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMSettings.h"
#include "platform/Metal/SMShaderRegistry.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"

namespace draw_test {

// --- The tests' effect.

// pos = M·attribute 0 with the column-major matrix at vertex uniform offset
// 0; uv = attribute 2.
inline void matrixVertex(const SMVertexIn& in, const uint8_t* uniforms, SMVertexOut& out) {
  float m[16];
  std::memcpy(m, uniforms, sizeof m);
  const SMFloat4& p = in.attr[0];
  out.position = {
      m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * p.w, m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * p.w,
      m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * p.w, m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * p.w};
  out.v[0] = in.attr[2].x;
  out.v[1] = in.attr[2].y;
}

// Texture 0 at uv times the alpha at fragment uniform offset 0, on all four
// channels: textures hold premultiplied colour.
inline SMFloat4 texturePixel(const float* v, const uint8_t* uniforms, const SMFragmentTextures& textures) {
  float alpha;
  std::memcpy(&alpha, uniforms, sizeof alpha);
  const SMFloat4 c = smSample(textures.slot[0], v[0], v[1]);
  return {c.x * alpha, c.y * alpha, c.z * alpha, c.w * alpha};
}

// The colour (r, g, b, a) at fragment uniform offset 0.
inline SMFloat4 fillPixel(const float*, const uint8_t* uniforms, const SMFragmentTextures&) {
  SMFloat4 color;
  std::memcpy(&color, uniforms, sizeof color);
  return color;
}

inline constexpr char kMatrixVertex[] = "metalbackend_draw_matrix_vertex";
inline constexpr char kTexturePixel[] = "metalbackend_draw_texture_pixel";
inline constexpr char kFillPixel[] = "metalbackend_draw_fill_pixel";

inline void registerDrawShaders() {
  SMShaderRegistry::registerVertexFunction(kMatrixVertex, {&matrixVertex, (1u << 0) | (1u << 2), 2});
  SMShaderRegistry::registerFragmentFunction(kTexturePixel, &texturePixel);
  SMShaderRegistry::registerFragmentFunction(kFillPixel, &fillPixel);
}

// --- Colours and pictures.

struct RGBA {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const RGBA&) const = default;
  // Each byte as the float a shader or a clear colour gives for it.
  float red() const { return float(r / 255.0); }
  float green() const { return float(g / 255.0); }
  float blue() const { return float(b / 255.0); }
  float alpha() const { return float(a / 255.0); }
};

inline std::ostream& operator<<(std::ostream& os, const RGBA& c) {
  return os << "(r " << int(c.r) << ", g " << int(c.g) << ", b " << int(c.b) << ", a " << int(c.a) << ")";
}

// Premultiplied source bytes over destination bytes with blending mode 2 (One,
// OneMinusSourceAlpha), by the integer rule d' = s + (d·(255 − sa) + 127) / 255.
inline RGBA premultipliedOver(RGBA s, RGBA d) {
  auto channel = [&](uint8_t source, uint8_t destination) {
    return uint8_t(source + (destination * (255 - s.a) + 127) / 255);
  };
  return {channel(s.r, d.r), channel(s.g, d.g), channel(s.b, d.b), channel(s.a, d.a)};
}

// A picture as a target holds it: BGRA bytes, rows top first, or with
// `rgbaOrder` RGBA bytes.
struct Picture {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  bool rgbaOrder = false;

  Picture() = default;
  Picture(int64_t w, int64_t h, RGBA fill, bool rgba = false) : width(w), height(h), rgbaOrder(rgba) {
    bytes.resize(size_t(w * h * 4));
    fillRect(0, 0, w, h, fill);
  }

  RGBA at(int64_t x, int64_t y) const {
    const uint8_t* p = &bytes[size_t((y * width + x) * 4)];
    return rgbaOrder ? RGBA{p[0], p[1], p[2], p[3]} : RGBA{p[2], p[1], p[0], p[3]};
  }
  void set(int64_t x, int64_t y, RGBA c) {
    uint8_t* p = &bytes[size_t((y * width + x) * 4)];
    const uint8_t ordered[4] = {rgbaOrder ? c.r : c.b, c.g, rgbaOrder ? c.b : c.r, c.a};
    std::memcpy(p, ordered, 4);
  }
  // Columns x … x + w − 1 of rows y … y + h − 1, rows counted from the top.
  void fillRect(int64_t x, int64_t y, int64_t w, int64_t h, RGBA c) {
    for (int64_t row = y; row < y + h; ++row)
      for (int64_t column = x; column < x + w; ++column) set(column, row, c);
  }
};

// Equal sizes and equal pixels; otherwise the first differing pixel (row by
// row from the top) and how many differ.
inline ::testing::AssertionResult samePicture(const Picture& actual, const Picture& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "the picture is " << actual.width << " × " << actual.height << ", not "
                                         << expected.width << " × " << expected.height;
  int64_t differing = 0;
  ::testing::Message first;
  for (int64_t y = 0; y < actual.height; ++y) {
    for (int64_t x = 0; x < actual.width; ++x) {
      if (actual.at(x, y) == expected.at(x, y)) continue;
      if (differing++ == 0)
        first << "pixel (" << x << ", " << y << ") is " << actual.at(x, y) << ", expected " << expected.at(x, y);
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << first << "; " << differing << " pixels differ";
}

// The pictures one below the other, for comparing several at once.
inline Picture stacked(const std::vector<Picture>& pictures) {
  Picture all;
  for (const Picture& picture : pictures) {
    all.width = picture.width;
    all.height += picture.height;
    all.bytes.insert(all.bytes.end(), picture.bytes.begin(), picture.bytes.end());
  }
  return all;
}

// Runs `draw` (which makes its own scene and answers what it drew) with one
// raster thread and with four, expects the same bytes from both and answers
// them.
template <class Draw>
Picture drawnAlike(Draw&& draw) {
  const int threads = smRasterThreads();
  smSetRasterThreads(1);
  const Picture single = draw();
  smSetRasterThreads(4);
  const Picture parallel = draw();
  smSetRasterThreads(threads);
  EXPECT_EQ(single.width, parallel.width);
  EXPECT_EQ(single.height, parallel.height);
  EXPECT_TRUE(single.bytes == parallel.bytes) << "one and four raster threads drew different bytes";
  return single;
}

// --- Geometry in the engine's layout.

// Position (float3) and texture coordinates (float2), as the engine's quad
// model has them.
struct Vertex {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
};

inline ZGLModelSettings quadLayout() {
  ZGLModelSettings settings;
  settings.floatsPerVertex = 5;
  settings.attributeSizes[0] = 3;
  settings.attributeSizes[2] = 2;
  return settings;
}

// The corners of a rectangle in the engine's coordinates (y up), bottom left
// first and counter-clockwise, with v = 1 at the bottom as the quad model has
// it, so the texture's first row is drawn at the top.
inline std::vector<Vertex> quadCorners(const ZRect& frame, float z = 0) {
  const auto left = float(frame.x), bottom = float(frame.y);
  const auto right = float(frame.x + frame.width), top = float(frame.y + frame.height);
  return {{left, bottom, z, 0, 1}, {right, bottom, z, 1, 1}, {right, top, z, 1, 0}, {left, top, z, 0, 0}};
}

inline const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 2, 3, 0};

// A drawable of width × height pixels on a headless view, the Metal context
// on it and the state manager the engine makes for it, with the tests'
// programs.
class DrawScene {
 public:
  DrawScene(int64_t width, int64_t height) : m_width(width), m_height(height) {
    registerDrawShaders();
    m_device = MTLCreateSystemDefaultDevice();
    m_view = zNew<MTKView>(m_device.get(), double(width), double(height), 1.0);
    m_context = ZGLMetalContext::create(m_view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    m_context->setAttributes(attributes);
    m_manager = zCast<ZGLMetalStateManager>(ZGLStateManager::createStateManager(m_context.get()));
    EXPECT_TRUE(m_manager);
    if (!m_manager) return;
    m_textureProgram =
        m_manager->newProgramFromFunctionNames(zString(kMatrixVertex).get(), zString(kTexturePixel).get(), nullptr);
    m_fillProgram =
        m_manager->newProgramFromFunctionNames(zString(kMatrixVertex).get(), zString(kFillPixel).get(), nullptr);
    EXPECT_TRUE(m_textureProgram && m_fillProgram);
  }

  ~DrawScene() {
    // Programs and textures hold the manager; this lets them go.
    if (m_manager) m_manager->releaseAll();
  }

  DrawScene(const DrawScene&) = delete;
  DrawScene& operator=(const DrawScene&) = delete;

  bool ready() const { return m_manager && m_textureProgram && m_fillProgram; }
  ZGLMetalStateManager* manager() const { return m_manager.get(); }
  ZGLProgram* textureProgram() const { return m_textureProgram.get(); }
  ZGLProgram* fillProgram() const { return m_fillProgram.get(); }
  int64_t width() const { return m_width; }
  int64_t height() const { return m_height; }

  // What the engine's frame step does first: begins the drawable frame,
  // clears colour and depth, and sets the whole drawable as viewport with
  // the orthographic projection over it.
  void beginFrame(RGBA clearColor) {
    ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
    startFrame(clearColor);
  }

  // The same for an off-screen frame (beginFrame(0)).
  void beginOffScreenFrame(RGBA clearColor) {
    ASSERT_EQ(m_manager->beginFrame(0), 0);
    startFrame(clearColor);
  }

  void endFrame() { ASSERT_EQ(m_manager->endFrame(0), 0); }

  // Ends the frame and answers the picture it presented.
  Picture presentFrame() {
    EXPECT_EQ(m_manager->endFrame(0), 0);
    return presented();
  }

  // The viewport, with the orthographic projection over its size as the
  // vertex uniform block's matrix, so that a quad of the viewport's size
  // fills it.
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_manager->setViewport(x, y, width, height);
    const ZGLMatrix projection = m_manager->makeProjectionForRect(ZRect{0, 0, double(width), double(height)});
    m_manager->writeVertexUniforms(projection.m, sizeof projection.m, 0);
  }

  // Binds the frame buffer, clears its colour and makes its whole size the
  // viewport.
  void drawIntoFrameBuffer(ZGLFrameBuffer* frameBuffer, RGBA clearColor, int32_t width, int32_t height) {
    ASSERT_EQ(m_manager->setFrameBuffer(frameBuffer), 0);
    m_manager->setClearColor(clearColor.red(), clearColor.green(), clearColor.blue(), clearColor.alpha());
    ASSERT_EQ(m_manager->clear(kZGLClearColor), 0);
    setViewport(0, 0, width, height);
  }

  // Back to the frame's own target, the whole of it as viewport.
  void drawIntoFrame() {
    ASSERT_EQ(m_manager->setFrameBuffer(nullptr), 0);
    setViewport(0, 0, int32_t(m_width), int32_t(m_height));
  }

  // A vertex buffer made the way a model makes it; without indices its
  // draws are not indexed.
  ZSmartPtr<ZGLVertexBuffer> vertexBuffer(const std::vector<Vertex>& vertices,
                                          const std::vector<uint16_t>& indices = {}) {
    ZSmartPtr<ZGLVertexBuffer> buffer = m_manager->newVertexBuffer(
        &m_layout, reinterpret_cast<const float*>(vertices.data()), uint32_t(vertices.size() * 5),
        indices.empty() ? nullptr : indices.data(), uint32_t(indices.size()));
    EXPECT_TRUE(buffer);
    return buffer;
  }

  ZSmartPtr<ZGLVertexBuffer> quad(const ZRect& frame, float z = 0) {
    return vertexBuffer(quadCorners(frame, z), kQuadIndices);
  }

  // A texture of the view's format with the texels (r, g, b, a per texel,
  // rows top first) put in through its Metal texture.
  ZSmartPtr<ZGLTexture> texture(int64_t width, int64_t height, const std::vector<RGBA>& texels) {
    ZSmartPtr<ZGLTexture> texture = m_manager->newRenderTargetTexture({width, height});
    EXPECT_TRUE(texture);
    if (!texture) return nullptr;
    std::vector<uint8_t> bgra;
    for (const RGBA& c : texels) bgra.insert(bgra.end(), {c.b, c.g, c.r, c.a});
    zCastBorrowed<ZGLMetalTexture>(texture.get())
        ->metalTexture()
        ->replaceRegion(MTLRegion{{0, 0, 0}, {width, height, 1}}, 0, bgra.data(), width * 4);
    return texture;
  }

  // Binds the buffer and the program, as a sprite's draw does, then the
  // effect's values, and draws.
  void prepare(ZGLVertexBuffer* buffer, ZGLProgram* program) {
    ASSERT_EQ(buffer->bind(), 0);
    ASSERT_EQ(buffer->prepareDraw(nullptr, 0), 0);
    ASSERT_EQ(program->use(), 0);
  }

  // Fills the buffer's primitives with the colour: every index, or `count`
  // indices (vertices when it has no indices).
  void fill(ZGLVertexBuffer* buffer, RGBA color, int32_t primitive = 4, std::optional<uint32_t> count = {}) {
    prepare(buffer, m_fillProgram.get());
    const float rgba[4] = {color.red(), color.green(), color.blue(), color.alpha()};
    m_manager->writeFragmentUniforms(rgba, sizeof rgba, 0);
    ASSERT_EQ(count ? buffer->draw(primitive, *count) : buffer->drawAll(primitive), 0);
    ASSERT_EQ(m_fillProgram->unuse(), 0);
  }

  // Draws the buffer's triangles with texture unit 0 times alpha.
  void drawTextured(ZGLVertexBuffer* buffer, ZGLTexture* texture, float alpha) {
    prepare(buffer, m_textureProgram.get());
    m_manager->setTextureForUnit(texture, 0);
    m_manager->writeFragmentUniforms(&alpha, sizeof alpha, 0);
    ASSERT_EQ(buffer->drawAll(4), 0);
    ASSERT_EQ(m_textureProgram->unuse(), 0);
  }

  // The last picture presented on the view.
  Picture presented() const {
    const CAPresentedImage image =
        zCastBorrowed<CAHeadlessPresentationSink>(m_view->layer()->presentationSink())->presentedImage();
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.bytes = image.bytes;
    return picture;
  }

  // readPixels of the whole current target: BGRA with keepOrder, else RGBA.
  Picture readBack(int32_t keepOrder) const {
    Picture picture(m_width, m_height, RGBA{}, keepOrder == 0);
    EXPECT_EQ(m_manager->readPixels(0, 0, int32_t(m_width), int32_t(m_height), picture.bytes.data(), keepOrder), 0);
    return picture;
  }

 private:
  void startFrame(RGBA clearColor) {
    m_manager->setClearColor(clearColor.red(), clearColor.green(), clearColor.blue(), clearColor.alpha());
    ASSERT_EQ(m_manager->clear(kZGLClearColor | kZGLClearDepth), 0);
    setViewport(0, 0, int32_t(m_width), int32_t(m_height));
  }

  int64_t m_width, m_height;
  ZGLModelSettings m_layout = quadLayout();
  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTKView> m_view;
  ZSmartPtr<ZGLMetalContext> m_context;
  ZSmartPtr<ZGLMetalStateManager> m_manager;
  ZSmartPtr<ZGLProgram> m_textureProgram;
  ZSmartPtr<ZGLProgram> m_fillProgram;
};

}  // namespace draw_test
