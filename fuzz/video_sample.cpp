// Memory pictures handed to the Metal video sprite with the input's media
// type: format code, sizes, plane offsets and pitches (near-valid values
// mostly, sometimes ones that break arithmetic) over a buffer of the input's
// length, exactly as long as it says, so a read past it is caught. Each
// input ends with a frame drawn, so what was accepted is also sampled.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "FuzzSizes.h"
#include "foundation/ZData.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderTree.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLVideoSprite.h"
#include "graphics/ZGLZIntRectValue.h"
#include "media/ZMediaSample.h"
#include "metal/ZGLMetalContext.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/MetalKit/MTKView.h"

namespace {

constexpr int64_t kMaxBufferBytes = int64_t{1} << 16;

struct Scene {
  Scene() {
    view = zNew<MTKView>(MTLCreateSystemDefaultDevice().get(), 32.0, 32.0, 1.0);
    context = ZGLMetalContext::create(view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    context->setAttributes(attributes);
    manager = ZGLRenderManager::create(context.get());
    tree = ZGLRenderTree::create();
    tree->attach(manager.get());
    tree->setFrame({0, 0, 32, 32});
    manager->addRenderTree(tree.get());
    sprite = ZGLVideoSprite::create(manager.get(), context.get());
    sprite->setFrame({0, 0, 32, 32});
    tree->addChild(sprite.get());
    commit();
  }
  void commit() {
    manager->commitTransactions();
    manager->advanceTransactions();
  }
  ZSmartPtr<MTKView> view;
  ZSmartPtr<ZGLMetalContext> context;
  ZSmartPtr<ZGLRenderManager> manager;
  ZSmartPtr<ZGLRenderTree> tree;
  ZSmartPtr<ZGLVideoSprite> sprite;
};

Scene& scene() {
  static Scene* s_scene = new Scene();
  return *s_scene;
}

// A size, offset or pitch: mostly below 600, sometimes one that breaks
// arithmetic.
int64_t valueFrom(FuzzBytes& in) {
  const uint8_t selector = in.byte();
  int64_t special;
  if (fuzzPicksSpecialSize(selector, &special)) return special;
  return in.word() % 600;
}

int32_t formatFrom(FuzzBytes& in) {
  static const int32_t kFormats[] = {kZMediaTypeNV12, kZMediaType2VUY, kZMediaTypeYV12, kZMediaType420VideoRange, 0};
  return kFormats[in.byte() % 5];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  Scene& s = scene();
  for (int step = 0; step < 4 && !in.empty(); ++step) {
    ZSmartPtr<ZMediaType> type = ZMediaType::create(formatFrom(in));
    for (int32_t key : {kZMediaTypeWidth, kZMediaTypeHeight, kZMediaTypeYOffset, kZMediaTypeYPitch, kZMediaTypeUVOffset,
                        kZMediaTypeUVPitch, kZMediaTypePitch})
      type->setIntValueForKey(key, valueFrom(in));
    const int64_t length = (int64_t(in.word()) << 4 | in.byte() % 16) % kMaxBufferBytes;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (uint8_t& byte : bytes) byte = in.byte();
    ZSmartPtr<ZData> buffer = ZData::createWithBytes(bytes.data(), bytes.size());
    s.sprite->applySample(ZMediaSample::create(type.get(), ZMediaSampleBufferMemory::create(buffer.get()).get()).get());
  }
  s.manager->setProperty(s.sprite.get(), ZGLZIntRectValue::create({0, 0, 32, 32}).get(), ZGLVideoSprite::kKeyCropRect);
  s.commit();
  s.tree->prepareFrame(0);
  if (s.manager->stateManager()->beginDrawableFrame() == 0) {
    s.tree->renderFrame();
    s.manager->stateManager()->endFrame(0);
  }
  return 0;
}
