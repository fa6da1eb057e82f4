#pragma once
// What the connection-layer and layer-holder tests share: the scene fixture
// with model 6 (the shadows' model, which the renderer adds), frame buffers
// of each format filled with a numbered pattern by a "connection" under the
// frame buffer's lock, the frame step the renderer runs for the layers, and
// reads of tile textures.

#include <gtest/gtest.h>

#include <cstdint>

#include "app/screen/RFBFramebuffer.h"
#include "app/viewer-scene/CYGLLayer.h"
#include "app/viewer-scene/CYGLLayerHolder.h"
#include "app/viewer-scene/CYGLShadowSprite.h"
#include "app/viewer-scene/CYGLTiledSprite.h"
#include "foundation/ZArray.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLVertexRepo.h"
#include "metal/ZGLMetalTexture.h"
#include "tests/scene/SceneTestSupport.h"

namespace layer_test {

// Every pixel different from its neighbours; `seed` tells two pictures of
// the same size apart. 32-bit formats get the word with an opaque top byte,
// 16-bit ones its low half.
inline uint32_t patternWord(int64_t x, int64_t y, uint32_t seed) {
  return 0xFF000000u | (uint32_t(x * 37 + y * 101 + seed * 7919) & 0xFFFFFFu);
}

// Writes the pattern into the rectangle of the frame buffer's bitmap, as a
// decoder does: under the frame buffer's lock, marking the rectangle dirty
// when `markDirty`.
inline void paint(RFBFramebuffer* frameBuffer, const ZIntRect& rect, uint32_t seed, bool markDirty = true) {
  const RFBFramebuffer::Lock lock(*frameBuffer);
  ZBitmap* bitmap = frameBuffer->bitmap();
  const bool wide = bitmap->bytesPerPixel() == 4;
  for (int64_t y = rect.y; y < rect.y + rect.height; ++y) {
    uint8_t* row = bitmap->rowPointer(y);
    for (int64_t x = rect.x; x < rect.x + rect.width; ++x) {
      const uint32_t word = patternWord(x, y, seed);
      if (wide) {
        reinterpret_cast<uint32_t*>(row)[x] = word;
      } else {
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(word);
      }
    }
  }
  if (markDirty) frameBuffer->addDirtyRect(rect);
}

// A frame buffer of the format and size holding pattern `seed`, with its
// full frame received and nothing dirty.
inline ZSmartPtr<RFBFramebuffer> filledFrameBuffer(ZBitmapFormat format, int64_t width, int64_t height,
                                                   uint32_t seed = 1) {
  ZSmartPtr<RFBFramebuffer> frameBuffer = zNew<RFBFramebuffer>(0);
  frameBuffer->setPixelFormat(format);
  EXPECT_EQ(frameBuffer->resize(width, height), 0);
  paint(frameBuffer.get(), {0, 0, width, height}, seed, false);
  frameBuffer->setFullFrameReceived(true);
  return frameBuffer;
}

// The tile texture of that index, borrowed.
inline ZGLMetalTexture* tileAt(CYGLTiledSprite* sprite, uint64_t index) {
  return zCastBorrowed<ZGLMetalTexture>(sprite->tileTextures()->objectAtIndexNoRetain(index));
}

// The texel's 32-bit word as the texture stores it.
inline uint32_t texel(ZGLMetalTexture* texture, int64_t x, int64_t y) {
  uint32_t word = 0;
  texture->metalTexture()->getBytes(&word, 4, MTLRegionMake2D(x, y, 1, 1), 0);
  return word;
}

inline int64_t uploadedBytes() { return smCounters().bytesUploaded.load(); }

class LayerTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_manager->vertexRepo()->addModel(CYGLShadowSprite::createModel().get());
  }

  // A commit, then one more for the writes made while it was applied (the
  // effects of nodes made by the holder).
  void commitAll() {
    commit();
    commit();
  }

  // A holder attached to the manager under a root tree, committed.
  ZSmartPtr<CYGLLayerHolder> holderInTree(ZSmartPtr<ZGLRenderTree>* treeOut = nullptr) {
    ZSmartPtr<ZGLRenderTree> tree = makeRootTree();
    ZSmartPtr<CYGLLayerHolder> holder = CYGLLayerHolder::create();
    holder->attach(m_manager.get());
    tree->addChild(holder.get());
    commit();
    if (treeOut) *treeOut = tree;
    return holder;
  }

  // What the renderer does for its layers in a frame: the dirty test, then
  // the update with the redraw mask. Answers the mask.
  static int32_t runLayers(CYGLLayerHolder* holder) {
    int32_t mask = 0;
    if (holder->needsUpdate()) holder->updateLayers(&mask);
    return mask;
  }

  // The same for one layer outside a holder.
  static int32_t runLayer(CYGLLayer* layer, int32_t mask = 0) {
    if (layer->needsUpdate()) layer->update(&mask);
    return mask;
  }
};

}  // namespace layer_test
