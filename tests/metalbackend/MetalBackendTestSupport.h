#pragma once
// What the Metal back end's tests share: a headless Metal view on the system
// device, a Metal context on it, the state manager made the way the engine
// makes it (through the class registry for back-end type 3), and shader
// functions of the tests' own that pipeline states can be built with.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/ZString.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLStateManager.h"
#include "metal/ZGLMetalContext.h"
#include "metal/ZGLMetalStateManager.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMShaderRegistry.h"
#include "platform/MetalKit/MTKView.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"

namespace metal_backend_test {

// A vertex function that reads attribute 0 and a fragment function. The
// stand-in a pipeline falls back to, "dummy_vertex", is the back end's own.
inline void positionVertex(const SMVertexIn& in, const uint8_t*, SMVertexOut& out) { out.position = in.attr[0]; }
inline SMFloat4 whiteFragment(const float*, const uint8_t*, const SMFragmentTextures&) { return {1, 1, 1, 1}; }

inline constexpr char kTestVertex[] = "metalbackend_position_vertex";
inline constexpr char kTestFragment[] = "metalbackend_white_pixel";

inline void registerTestShaders() {
  SMShaderRegistry::registerVertexFunction(kTestVertex, {&positionVertex, 1u, 0});
  SMShaderRegistry::registerFragmentFunction(kTestFragment, &whiteFragment);
}

// The view's drawable size.
inline constexpr int64_t kViewWidth = 300;
inline constexpr int64_t kViewHeight = 200;

class MetalBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestShaders();
    m_device = MTLCreateSystemDefaultDevice();
    m_view = zNew<MTKView>(m_device.get(), double(kViewWidth), double(kViewHeight), 1.0);
    m_context = ZGLMetalContext::create(m_view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    m_context->setAttributes(attributes);
    m_manager = zCast<ZGLMetalStateManager>(ZGLStateManager::createStateManager(m_context.get()));
    ASSERT_TRUE(m_manager);
  }

  void TearDown() override {
    // Programs and textures hold the manager; this lets them go.
    if (m_manager) m_manager->releaseAll();
  }

  CAHeadlessPresentationSink* sink() const {
    return zCastBorrowed<CAHeadlessPresentationSink>(m_view->layer()->presentationSink());
  }

  // The encoder's recorded state after a draw of nothing, which still
  // resolves the pipeline and sends the pending state.
  const SMDrawState& stateAfterDraw() {
    EXPECT_EQ(m_manager->drawPrimitives(4, 0, 0), 0);
    return m_manager->renderEncoder()->state();
  }

  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTKView> m_view;
  ZSmartPtr<ZGLMetalContext> m_context;
  ZSmartPtr<ZGLMetalStateManager> m_manager;
};

// The stored viewport as x, y, width, height.
inline std::vector<int32_t> viewportOf(ZGLStateManager* manager) {
  int32_t x = -1, y = -1, width = -1, height = -1;
  manager->getViewport(x, y, width, height);
  return {x, y, width, height};
}

}  // namespace metal_backend_test
