#include "graphics/ZGLRenderTree.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLEffect.h"
#include "graphics/ZGLFloatArrayValue.h"
#include "graphics/ZGLFrameBuffer.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLModel.h"
#include "graphics/ZGLNotifierRenderer.h"
#include "graphics/ZGLRectValue.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLRenderersHolder.h"
#include "graphics/ZGLShaderRepo.h"
#include "graphics/ZGLStateManager.h"
#include "graphics/ZGLTexture.h"
#include "graphics/ZGLTransformValue.h"
#include "graphics/ZGLVertexRepo.h"
#include "graphics2d/ZColor.h"

namespace {

// The texturing effect the tree shows its off-screen image with.
constexpr int32_t kTargetEffectId = 2;

ZGLMatrix orthoForRect(const ZRect& rect) {
  return makeOrthoMatrix4(float(rect.x), float(rect.x + rect.width), float(rect.y), float(rect.y + rect.height), -1, 1);
}

bool boolOf(const ZObject* value) {
  const ZNumber* number = zCastBorrowed<ZNumber>(value);
  return number && number->boolValue();
}

// Contexts that cannot pick in the frame they draw pick in the tree's own
// frame buffer.
bool picksInOwnTarget(const ZGLStateManager* manager) {
  const ZGLContext* context = manager ? manager->context() : nullptr;
  return context && context->attributes().integer5 != 1;
}

// The pixel column or row of a point coordinate; false for one no image has
// (negative, beyond 32 bits, not a number), which the read must not get.
bool pixelCoordinate(double points, double scale, int32_t& pixel) {
  const double value = points * scale;
  if (!(value >= 0 && value < 2147483648.0)) return false;
  pixel = int32_t(value);
  return true;
}

}  // namespace

ZSmartPtr<ZGLRenderTree> ZGLRenderTree::create() { return ZSmartPtr<ZGLRenderTree>(new ZGLRenderTree()); }

ZGLRenderTree::ZGLRenderTree() = default;

ZGLRenderTree::~ZGLRenderTree() {
  // A frame in flight may still draw into the frame buffer.
  if (m_frameBuffer && renderManager()) renderManager()->releaseObjectResource(m_frameBuffer.get());
}

ZGLStateManager* ZGLRenderTree::stateManager() const {
  return renderManager() ? renderManager()->stateManager() : nullptr;
}

bool ZGLRenderTree::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyProjection:
      if (const auto* transform = zCastBorrowed<ZGLTransformValue>(value)) {
        m_projection = transform->value();
        m_cullingMatrix = transform->value();
      } else if (const auto* rect = zCastBorrowed<ZGLRectValue>(value)) {
        ZGLStateManager* manager = stateManager();
        m_projection = manager ? manager->makeProjectionForRect(rect->value()) : orthoForRect(rect->value());
        m_cullingMatrix = orthoForRect(rect->value());
      } else if (const auto* values = zCastBorrowed<ZGLFloatArrayValue>(value)) {
        const std::array<float, 6>& v = values->values();
        ZGLStateManager* manager = stateManager();
        m_projection = manager ? manager->makeOrthoProjection(v[0], v[1], v[2], v[3], v[4], v[5])
                               : makeOrthoMatrix4(v[0], v[1], v[2], v[3], v[4], v[5]);
        m_cullingMatrix = makeOrthoMatrix4(v[0], v[1], v[2], v[3], v[4], v[5]);
      } else {
        m_projection = makeIdentityMatrix4();
        m_cullingMatrix = makeIdentityMatrix4();
      }
      return true;
    case kKeyClearColor:
      if (const auto* color = zCastBorrowed<ZColor>(value)) {
        color->premultipliedComponents(m_clearColor.data());
      } else {
        m_clearColor = {0, 0, 0, 0};
      }
      return true;
    case kKeyScissorToFrame: m_scissorToFrame = boolOf(value); return true;
    case kKeyOffscreen: m_offscreen = boolOf(value); return true;
    case kKeyRenderScale: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      const float scale = number ? number->floatValue() : 1.0f;
      // The target is rebuilt only for a real change: it costs a new texture.
      if (scale != m_renderScale) {
        m_renderScale = scale;
        m_targetDirty = true;
      }
      return true;
    }
    case kKeyPickingEnabled: m_pickingEnabled = boolOf(value); return true;
    case kKeyClearMask: {
      const auto* number = zCastBorrowed<ZNumber>(value);
      m_clearMask = number ? number->intValue() : 0;
      return true;
    }
    default: return ZGLSprite::setPropertyValue(value, key);
  }
}

ZSmartPtr<ZObject> ZGLRenderTree::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyProjection: return ZGLTransformValue::create(m_projection);
    case kKeyClearColor:
      return ZColor::createWithFloats(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
    case kKeyScissorToFrame: return ZNumber::numberWithBool(m_scissorToFrame);
    case kKeyOffscreen: return ZNumber::numberWithBool(m_offscreen);
    case kKeyRenderScale: return ZNumber::numberWithFloat(m_renderScale);
    case kKeyPickingEnabled: return ZNumber::numberWithBool(m_pickingEnabled);
    case kKeyClearMask: return ZNumber::numberWithInt(m_clearMask);
    default: return ZGLSprite::getPropertyValue(key);
  }
}

void ZGLRenderTree::attach(ZGLRenderManager* manager) {
  // Not the sprite's attachment: the tree picks its model and effect when it
  // first draws off-screen, and a root tree never draws itself as a quad.
  // Joining the manager copies its scales, the content scale among them.
  setRenderManager(manager);
}

ZGLMatrix ZGLRenderTree::updateTransform(ZGLPrepareInfo* info) {
  prepareTree(info);
  if (parent() || m_offscreen) return ZGLSprite::updateTransform(info);
  return info->parentTransform();
}

void ZGLRenderTree::render(ZGLRenderInfo* info) {
  ZGLStateManager* manager = stateManager();
  if (!manager) return;
  const bool pickPass = info->secondPass();
  if (rendersOffscreen(pickPass)) {
    // Without a target of its own the tree would clear and draw over
    // whatever target is bound: it draws nothing instead.
    if (!m_frameBuffer || !m_frameBuffer->texture()) return;
    if (manager->setFrameBuffer(m_frameBuffer.get()) != 0) {
      manager->unbindFrameBuffer();
      return;
    }
    int32_t savedX = 0;
    int32_t savedY = 0;
    int32_t savedWidth = 0;
    int32_t savedHeight = 0;
    manager->getViewport(savedX, savedY, savedWidth, savedHeight);
    const ZRect frame = currentFrame();
    const float scale = contentScale() * m_renderScale;
    manager->setViewport(0, 0, int32_t(frame.width * scale), int32_t(frame.height * scale));
    if (pickPass) {
      manager->setClearColor(1, 1, 1, 1);
    } else {
      manager->setClearColor(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
    }
    manager->setScissorEnabled(false);
    manager->setDepthTestEnabled(m_depthTest);
    manager->setDepthWriteEnabled(m_depthWrite);
    manager->clear(m_clearMask);
    const ZGLMatrix projection = info->projection();
    info->setProjection(makeIdentityMatrix4());
    renderChildren(info);
    manager->setViewport(savedX, savedY, savedWidth, savedHeight);
    manager->unbindFrameBuffer();
    info->setProjection(projection);
    if (pickPass) return;
    manager->setDepthTestEnabled(false);
    manager->setDepthWriteEnabled(false);
    ZGLSprite::render(info);
    return;
  }
  if (pickPass) {
    manager->setClearColor(1, 1, 1, 1);
  } else if (m_clearMask & kZGLClearColor) {
    manager->setClearColor(m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
  }
  if (m_scissorToFrame) {
    manager->setScissorEnabled(true);
    const ZRect pixels = pixelFrame();
    manager->setScissorRect(pixels.x, pixels.y, pixels.width, pixels.height);
  } else {
    manager->setScissorEnabled(false);
  }
  manager->setDepthTestEnabled(m_depthTest);
  manager->setDepthWriteEnabled(m_depthWrite);
  manager->clear(m_clearMask);
  renderChildren(info);
}

void ZGLRenderTree::applyFrame(const ZRect& frame) {
  ZGLSprite::applyFrame(frame);
  m_targetDirty = true;
  if (m_projectionFollowsFrame) {
    ZGLStateManager* manager = stateManager();
    m_projection = manager ? manager->makeProjectionForRect(frame) : orthoForRect(frame);
    m_cullingMatrix = orthoForRect(frame);
  }
}

void ZGLRenderTree::setupRenderTarget() {
  ZGLStateManager* manager = stateManager();
  if (!manager) return;
  if (!m_frameBuffer) {
    m_frameBuffer = manager->newFrameBuffer(m_depthTest, m_stencil);
    // Tried again next frame.
    if (!m_frameBuffer) return;
  }
  if (!model()) {
    const int32_t modelId =
        manager->backendType() == kZGLBackendOpenGL ? ZGLVertexRepo::kQuadModelId : ZGLVertexRepo::kFlippedQuadModelId;
    if (const ZSmartPtr<ZGLVertexRepo> repo = renderManager()->vertexRepo()) {
      if (ZSmartPtr<ZGLModel> quad = repo->modelWithId(modelId)) {
        quad->prepare(manager);
        // Set outright: the model's unit box must not replace the frame the
        // sprite keeps as its box.
        replaceOwnModel(std::move(quad));
      }
    }
  }
  if (!effect()) {
    if (ZGLShaderRepo* shaders = renderManager()->shaderRepo()) {
      if (const ZSmartPtr<ZGLEffect> texturing = shaders->effectWithId(kTargetEffectId)) applyEffect(texturing.get());
    }
  }
  const ZRect frame = currentFrame();
  const float scale = contentScale() * m_renderScale;
  const ZIntSize size{int64_t(frame.width * scale), int64_t(frame.height * scale)};
  replaceTexture(manager->newRenderTargetTextureWithFilter(size, textureFilter()));
  // A texture the device could not make (a side beyond its limit, an empty
  // frame) is no target: the frame buffer is left without one, so the tree
  // draws nothing rather than binding a pass without colour every frame.
  ZGLTexture* target = texture();
  const bool made = target && size.width > 0 && size.height > 0 && target->size() == size;
  if (!made || m_frameBuffer->setTexture(target) != 0) m_frameBuffer->setTexture(nullptr);
  m_targetDirty = false;
}

void ZGLRenderTree::prepareTree(ZGLPrepareInfo* info) {
  if (parent() || m_offscreen) {
    if (m_targetDirty) setupRenderTarget();
  } else if (info->secondPass() && rendersOffscreen(true) && m_targetDirty) {
    setupRenderTarget();
  }
  if (m_treeCullingEnabled) {
    const float* m = m_cullingMatrix.m;
    auto row = [m](int i) { return std::array<float, 4>{m[i], m[4 + i], m[8 + i], m[12 + i]}; };
    const std::array<float, 4> r0 = row(0);
    const std::array<float, 4> r1 = row(1);
    const std::array<float, 4> r2 = row(2);
    const std::array<float, 4> r3 = row(3);
    const std::array<float, 4>* sources[6][2] = {{&r3, &r0}, {&r3, &r0}, {&r3, &r1},
                                                 {&r3, &r1}, {&r3, &r2}, {&r3, &r2}};
    static constexpr float kSigns[6] = {-1, 1, 1, -1, -1, 1};
    for (int p = 0; p < 6; ++p) {
      std::array<float, 4>& plane = m_clipPlanes[size_t(p)];
      for (size_t c = 0; c < 4; ++c) plane[c] = (*sources[p][0])[c] + kSigns[p] * (*sources[p][1])[c];
      const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
      // A degenerate matrix gives a plane without a normal; dividing would
      // turn it into NaNs that cull nothing or everything at random.
      if (length > 0) {
        for (float& c : plane) c /= length;
      }
    }
  }
  ZMutableArray* nodes = children();
  for (uint64_t i = 0; i < nodes->count(); ++i) {
    if (auto* node = zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(i))) prepareNode(node, info);
  }
}

void ZGLRenderTree::prepareNode(ZGLSceneObject* node, ZGLPrepareInfo* info) {
  if (!node->isDrawable()) {
    node->setDrawnThisFrame(false);
    return;
  }
  const ZGLMatrix world = node->updateTransform(info);
  if (node->cullingEnabled() && m_treeCullingEnabled) {
    const ZGLBBox box = node->worldBoundingBox();
    if (!isEmptyBBox(box)) {
      const double xs[2] = {box.x, box.x + box.width};
      const double ys[2] = {box.y, box.y + box.height};
      const double zs[2] = {box.z, box.z + box.depth};
      for (const std::array<float, 4>& plane : m_clipPlanes) {
        bool inFront = false;
        for (int corner = 0; corner < 8 && !inFront; ++corner) {
          const double x = xs[corner & 1];
          const double y = ys[(corner >> 1) & 1];
          const double z = zs[(corner >> 2) & 1];
          inFront = plane[0] * x + plane[1] * y + plane[2] * z + plane[3] > 0;
        }
        if (!inFront) {
          node->setDrawnThisFrame(false);
          return;
        }
      }
    }
  }
  node->setDrawnThisFrame(true);
  ZMutableArray* nodes = node->children();
  const uint64_t count = nodes->count();
  if (node->sortChildrenByDepth() && count > 1) {
    // Farthest first; a stable bubble sort keeps equal keys in their order.
    std::vector<float> keys(count);
    for (uint64_t i = 0; i < count; ++i) {
      auto* child = zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(i));
      keys[i] = child ? child->depthKey(info->parentTransform()) : 0;
    }
    for (uint64_t end = count; end > 1; --end) {
      for (uint64_t i = 0; i + 1 < end; ++i) {
        if (keys[i] < keys[i + 1]) {
          std::swap(keys[i], keys[i + 1]);
          nodes->exchangeObjectAtIndex(i, i + 1);
        }
      }
    }
  }
  if (count == 0 || zCastBorrowed<ZGLRenderTree>(node)) return;
  // A nested tree prepares its own scene in its updateTransform.
  const ZSmartPtr<ZGLPrepareInfo> childInfo = info->copyInfo();
  childInfo->setParentTransform(world);
  if (const auto* sprite = zCastBorrowed<ZGLSprite>(node)) {
    const ZRect frame = sprite->currentFrame();
    childInfo->setOrigin({info->origin().x + frame.x, info->origin().y + frame.y});
  }
  for (uint64_t i = 0; i < nodes->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(i))) {
      prepareNode(child, childInfo.get());
    }
  }
  if (childInfo->redrawRequested()) info->setRedrawRequested(true);
}

void ZGLRenderTree::renderChildren(ZGLRenderInfo* info) {
  ZMutableArray* nodes = children();
  for (uint64_t i = 0; i < nodes->count(); ++i) {
    if (auto* node = zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(i))) renderNode(node, info);
  }
}

void ZGLRenderTree::renderNode(ZGLSceneObject* node, ZGLRenderInfo* info) {
  if (!node->drawnThisFrame()) return;
  const auto* shaded = zCastBorrowed<ZGLShadedObject>(node);
  // The pick pass draws only what has a flat-colour effect for it.
  if (!info->secondPass() || !shaded || shaded->secondEffect()) node->render(info);
  // A nested tree has drawn its scene in its own render.
  if (zCastBorrowed<ZGLRenderTree>(node)) return;
  ZMutableArray* nodes = node->children();
  for (uint64_t i = 0; i < nodes->count(); ++i) {
    if (auto* child = zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(i))) renderNode(child, info);
  }
}

bool ZGLRenderTree::rendersOffscreen(bool pickPass) {
  if (parent()) return true;
  if (!pickPass) return m_offscreen;
  return picksInOwnTarget(stateManager());
}

ZRect ZGLRenderTree::pixelFrame() {
  const ZRect frame = currentFrame();
  const double scale = contentScale();
  return {frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
}

bool ZGLRenderTree::isPickingEnabled() {
  if (!renderManager()) return m_pickingEnabled;
  const ZSmartPtr<ZNumber> value = renderManager()->getProperty<ZNumber>(this, kKeyPickingEnabled);
  return value && value->boolValue();
}

bool ZGLRenderTree::pickingEnabledCommitted() { return m_pickingEnabled; }

namespace {

// The rectangle a root tree draws into: the main tree's screen, or its own
// frame when it has no main tree to ask.
ZRect visibleRect(ZGLRenderTree* tree, bool offscreen, const ZRect& treeRect) {
  if (offscreen) return treeRect;
  ZGLRenderManager* manager = tree->renderManager();
  const ZGLNotifierRenderer* mainTree = manager ? manager->mainTree() : nullptr;
  return mainTree ? mainTree->committedScreenRect() : treeRect;
}

}  // namespace

ZSmartPtr<ZGLPrepareInfo> ZGLRenderTree::makePrepareInfo(bool pickPass, float elapsed) {
  const ZRect treeRect = currentFrame();
  const ZRect visible = visibleRect(this, rendersOffscreen(pickPass), treeRect);
  ZGLStateManager* manager = stateManager();
  const ZGLMatrix projection = manager ? manager->makeViewMatrix() : makeIdentityMatrix4();
  return ZGLPrepareInfo::create(localTransform(), m_projection, projection, visible, treeRect, false, pickPass,
                                {treeRect.x, treeRect.y}, elapsed, m_renderScale);
}

bool ZGLRenderTree::prepareFrame(float elapsed) {
  const ZSmartPtr<ZGLPrepareInfo> info = makePrepareInfo(false, elapsed);
  updateTransform(info.get());
  return info->redrawRequested();
}

void ZGLRenderTree::renderFrame() {
  ZGLStateManager* manager = stateManager();
  if (!manager) return;
  const ZRect treeRect = currentFrame();
  const ZRect visible = visibleRect(this, rendersOffscreen(false), treeRect);
  const ZSmartPtr<ZGLRenderInfo> info =
      ZGLRenderInfo::create(false, visible, treeRect, manager->makeViewMatrix(), m_renderScale);
  render(info.get());
}

bool ZGLRenderTree::pickAndDispatch(ZGLHiLevelEvent* event) {
  if (!event || !m_pickingEnabled) return false;
  ZGLStateManager* manager = stateManager();
  if (!manager) return false;
  const ZSmartPtr<ZGLPrepareInfo> info = makePrepareInfo(true, 0);
  updateTransform(info.get());
  // White is what the pass clears to, where no node lies; a point that
  // cannot be read counts as such.
  uint8_t pixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (manager->beginFrame(0) == 0) {
    render(info.get());
    manager->endFrame(0);
    // A pass drawn into the tree's own image has left it unbound; the read
    // goes back to it, or it would read the empty off-screen frame.
    const bool ownTarget = rendersOffscreen(true);
    const bool bound =
        !ownTarget || (m_frameBuffer && m_frameBuffer->texture() && manager->setFrameBuffer(m_frameBuffer.get()) == 0);
    int32_t x = 0;
    int32_t y = 0;
    const double scale = contentScale();
    if (bound && pixelCoordinate(event->location().x, scale, x) && pixelCoordinate(event->location().y, scale, y) &&
        manager->readPixels(x, y, 1, 1, pixel, 0) != 0) {
      std::fill(std::begin(pixel), std::end(pixel), 0xFF);
    }
    if (ownTarget) manager->unbindFrameBuffer();
  }
  const uint32_t color = uint32_t{pixel[0]} | uint32_t{pixel[1]} << 8 | uint32_t{pixel[2]} << 16;
  event->setPickColor(color);
  const ZGLRenderersHolder* holder = renderManager()->renderersHolder();
  const uint64_t owner = holder ? holder->lookupPickColor(ZNumber::numberWithUnsignedInt(color).get()) : 0;
  if (owner == 0) {
    handleHiLevelEvent(event);
    return false;
  }
  // The table does not hold its nodes; the handler may let go of this one.
  const ZSmartPtr<ZGLSceneObject> node(reinterpret_cast<ZGLSceneObject*>(owner));
  node->handleHiLevelEvent(event);
  return true;
}

void ZGLRenderTree::setProjectionRect(const ZRect& rect) {
  if (renderManager()) renderManager()->setProperty(this, ZGLRectValue::create(rect).get(), kKeyProjection);
}

void ZGLRenderTree::setClearColor(ZColor* color) {
  if (renderManager()) renderManager()->setProperty(this, color, kKeyClearColor);
}

void ZGLRenderTree::setClearMask(int32_t mask) {
  if (renderManager()) renderManager()->setProperty(this, ZNumber::numberWithInt(mask).get(), kKeyClearMask);
}
