#include "graphics/ZGLSceneObject.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "foundation/ZNumber.h"
#include "graphics/ZGLBBoxValue.h"
#include "graphics/ZGLEvent.h"
#include "graphics/ZGLGestureRecognizer.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLRenderInfo.h"
#include "graphics/ZGLRenderManager.h"
#include "graphics/ZGLTransformValue.h"

namespace {

bool boolOf(const ZObject* value) {
  const ZNumber* number = zCastBorrowed<ZNumber>(value);
  return number && number->boolValue();
}

float floatOf(const ZObject* value) {
  const ZNumber* number = zCastBorrowed<ZNumber>(value);
  return number ? number->floatValue() : 0.0f;
}

// Child lists may hold other objects; only the nodes count.
template <class Visit>
void forEachNode(const ZArray* nodes, Visit visit) {
  for (uint64_t i = 0; i < nodes->count(); ++i) {
    if (auto* node = zCastBorrowed<ZGLSceneObject>(nodes->objectAtIndexNoRetain(i))) visit(node);
  }
}

}  // namespace

ZGLSceneObject::ZGLSceneObject() : m_children(ZMutableArray::create()) {}

ZGLSceneObject::~ZGLSceneObject() {
  // The children outlive this node when someone else holds them: they must
  // not point back at it.
  forEachNode(m_children.get(), [this](ZGLSceneObject* child) {
    if (child->parent() == this) child->setParent(nullptr);
  });
  // A recognizer that someone else still holds must not point at a node
  // that is gone.
  if (m_gestureRecognizers) {
    for (uint64_t i = 0; i < m_gestureRecognizers->count(); ++i) {
      auto* recognizer = zCastBorrowed<ZGLGestureRecognizer>(m_gestureRecognizers->objectAtIndexNoRetain(i));
      if (recognizer && recognizer->target() == this) recognizer->setTarget(nullptr);
    }
    m_gestureRecognizers.reset();
  }
  m_children.reset();
}

bool ZGLSceneObject::setPropertyValue(ZObject* value, int32_t key) {
  switch (key) {
    case kKeyChildren:
      if (const ZArray* wanted = zCastBorrowed<ZArray>(value)) reconcileChildren(wanted);
      return true;
    case kKeyChildrenArray:
      if (ZMutableArray* replacement = zCastBorrowed<ZMutableArray>(value)) replaceChildren(replacement);
      return true;
    case kKeyEnabled: applyEnabled(boolOf(value)); return true;
    case kKeyVisible: applyVisible(boolOf(value)); return true;
    case kKeyLocalTransform: {
      const ZGLTransformValue* transform = zCastBorrowed<ZGLTransformValue>(value);
      m_localTransform = transform ? transform->value() : makeIdentityMatrix4();
      return true;
    }
    case kKeyContentScale: applyContentScale(floatOf(value)); return true;
    case kKeyImageScale: applyImageScale(floatOf(value)); return true;
    case kKeyTextScale: applyTextScale(floatOf(value)); return true;
    case kKeyBoundingBox: {
      const ZGLBBoxValue* box = zCastBorrowed<ZGLBBoxValue>(value);
      m_boundingBox = box ? box->value() : ZGLBBox{};
      return true;
    }
    default: return false;
  }
}

ZSmartPtr<ZObject> ZGLSceneObject::getPropertyValue(int32_t key) {
  switch (key) {
    case kKeyChildren: return m_children;
    case kKeyEnabled: return ZNumber::numberWithBool(m_enabled);
    case kKeyVisible: return ZNumber::numberWithBool(m_visible);
    case kKeyLocalTransform: return ZGLTransformValue::create(m_localTransform);
    case kKeyContentScale: return ZNumber::numberWithFloat(m_contentScale);
    case kKeyImageScale: return ZNumber::numberWithFloat(m_imageScale);
    case kKeyTextScale: return ZNumber::numberWithFloat(m_textScale);
    case kKeyBoundingBox: return ZGLBBoxValue::create(m_boundingBox);
    default: return ZGLObject::getPropertyValue(key);
  }
}

void ZGLSceneObject::setRenderManager(ZGLRenderManager* manager) {
  ZGLObject::setRenderManager(manager);
  if (!manager) return;
  // Straight into the committed fields: a node joins with the display's
  // scales before any transaction of its own could carry them.
  m_contentScale = manager->contentScale();
  m_imageScale = manager->imageScale();
  m_textScale = manager->textScale();
}

void ZGLSceneObject::setParent(ZGLSceneObject* parent) { m_parent = parent; }

ZGLPreferredSize ZGLSceneObject::preferredSize() {
  return {m_boundingBox.width, m_boundingBox.height, m_boundingBox.depth};
}

void ZGLSceneObject::layoutIfNeeded() {
  if (m_needsLayout) {
    m_needsLayout = false;
    layout();
  }
  forEachNode(currentChildren().get(), [](ZGLSceneObject* child) { child->layoutIfNeeded(); });
}

ZGLMatrix ZGLSceneObject::updateTransform(ZGLPrepareInfo* info) {
  if (info) {
    m_worldTransform = multiplyMatrix4(info->parentTransform(), m_localTransform);
    m_viewMatrix = info->viewMatrix();
  }
  return m_worldTransform;
}

void ZGLSceneObject::render(ZGLRenderInfo*) {}

ZGLBBox ZGLSceneObject::boundingBox() { return m_boundingBox; }

ZGLBBox ZGLSceneObject::worldBoundingBox() { return transformBBox(m_boundingBox, m_worldTransform); }

void ZGLSceneObject::insertChild(ZGLSceneObject* child) {
  if (!child) return;
  child->setParent(this);
  m_children->addObject(child);
  if (m_growsWithChildren) m_boundingBox = unionBBox(m_boundingBox, child->committedBoundingBox());
}

ZSmartPtr<ZGLSceneObject> ZGLSceneObject::childAtIndex(uint64_t index) {
  if (index >= m_children->count()) return nullptr;
  return zCast<ZGLSceneObject>(m_children->objectAtIndexNoRetain(index));
}

bool ZGLSceneObject::isVisible() {
  ZGLRenderManager* manager = renderManager();
  return manager ? boolOf(manager->getPropertyObject(this, kKeyVisible).get()) : m_visible;
}

void ZGLSceneObject::setVisible(bool visible) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZNumber::numberWithBool(visible).get(), kKeyVisible);
  m_preferredSizeCached = false;
}

void ZGLSceneObject::applyVisible(bool visible) { m_visible = visible; }

void ZGLSceneObject::applyEnabled(bool enabled) { m_enabled = enabled; }

void ZGLSceneObject::setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }

void ZGLSceneObject::setContentScale(float scale) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZNumber::numberWithFloat(scale).get(), kKeyContentScale);
  m_preferredSizeCached = false;
}

void ZGLSceneObject::applyContentScale(float scale) { m_contentScale = scale; }

void ZGLSceneObject::setImageScale(float scale) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZNumber::numberWithFloat(scale).get(), kKeyImageScale);
}

void ZGLSceneObject::applyImageScale(float scale) { m_imageScale = scale; }

void ZGLSceneObject::setTextScale(float scale) {
  if (ZGLRenderManager* manager = renderManager())
    manager->setProperty(this, ZNumber::numberWithFloat(scale).get(), kKeyTextScale);
}

void ZGLSceneObject::applyTextScale(float scale) { m_textScale = scale; }

bool ZGLSceneObject::hitTestTouch(ZGLTouch*) { return false; }

bool ZGLSceneObject::hitTestMouseEvent(ZGLMouseEvent*) { return false; }

bool ZGLSceneObject::hitTestTabletEvent(ZGLTabletEvent*) { return false; }

bool ZGLSceneObject::hitTestHiLevelEvent(ZGLHiLevelEvent*) { return false; }

namespace {

// The parent is read as queued writes leave it, so a node whose move is
// still pending already hands events to its new parent.
template <class Event>
void passToParent(ZGLSceneObject* node, Event* event, void (ZGLSceneObject::*handler)(Event*)) {
  if (!event) return;
  if (const ZSmartPtr<ZGLSceneObject> parent = node->currentParent()) {
    (parent.get()->*handler)(event);
  } else {
    event->setIgnored(true);
  }
}

}  // namespace

void ZGLSceneObject::handleMultiTouchEvent(ZGLMultiTouchEvent* event) {
  passToParent(this, event, &ZGLSceneObject::handleMultiTouchEvent);
}

void ZGLSceneObject::handleMouseEvent(ZGLMouseEvent* event) {
  passToParent(this, event, &ZGLSceneObject::handleMouseEvent);
}

void ZGLSceneObject::handleTabletEvent(ZGLTabletEvent* event) {
  passToParent(this, event, &ZGLSceneObject::handleTabletEvent);
}

void ZGLSceneObject::handleHiLevelEvent(ZGLHiLevelEvent* event) {
  passToParent(this, event, &ZGLSceneObject::handleHiLevelEvent);
}

float ZGLSceneObject::depthKey(const ZGLMatrix& matrix) {
  const ZGLMatrix transform = multiplyMatrix4(matrix, m_localTransform);
  const ZGLBBox& box = m_boundingBox;
  ZGLVector4 near;
  ZGLVector4 far;
  makeVector4(static_cast<float>(box.x), static_cast<float>(box.y), static_cast<float>(box.z), 1, near);
  makeVector4(static_cast<float>(box.x + box.width), static_cast<float>(box.y + box.height),
              static_cast<float>(box.z + box.depth), 1, far);
  transformVector4(transform, near);
  transformVector4(transform, far);
  const float nearDistance = near.x * near.x + near.y * near.y + near.z * near.z;
  const float farDistance = far.x * far.x + far.y * far.y + far.z * far.z;
  return std::max(nearDistance, farDistance);
}

ZSmartPtr<ZArray> ZGLSceneObject::currentChildren() {
  ZGLRenderManager* manager = renderManager();
  if (!manager) return ZArray::createWithArray(m_children.get());
  const std::lock_guard<ZMutexInline> lock(manager->mutex());
  if (ZSmartPtr<ZArray> queued = manager->getPendingProperty<ZArray>(this, kKeyChildren)) return queued;
  // A snapshot: the main thread reconciles the committed list in place while
  // the caller walks it, perhaps on another thread.
  return ZArray::createWithArray(m_children.get());
}

ZSmartPtr<ZGLSceneObject> ZGLSceneObject::currentParent() {
  if (ZGLRenderManager* manager = renderManager()) return manager->findParent(this);
  if (m_parent && m_parent->children()->containsObject(this)) return ZSmartPtr<ZGLSceneObject>(m_parent);
  return nullptr;
}

void ZGLSceneObject::addChild(ZGLSceneObject* child) {
  if (ZGLRenderManager* manager = renderManager()) manager->addChild(this, child);
  m_preferredSizeCached = false;
}

bool ZGLSceneObject::isEnabled() {
  ZGLRenderManager* manager = renderManager();
  return manager ? boolOf(manager->getPropertyObject(this, kKeyEnabled).get()) : m_enabled;
}

bool ZGLSceneObject::isHitTestable() { return isVisible() && isEnabled(); }

float ZGLSceneObject::currentContentScale() {
  ZGLRenderManager* manager = renderManager();
  return manager ? floatOf(manager->getPropertyObject(this, kKeyContentScale).get()) : m_contentScale;
}

float ZGLSceneObject::currentImageScale() {
  ZGLRenderManager* manager = renderManager();
  return manager ? floatOf(manager->getPropertyObject(this, kKeyImageScale).get()) : m_imageScale;
}

float ZGLSceneObject::currentTextScale() {
  ZGLRenderManager* manager = renderManager();
  return manager ? floatOf(manager->getPropertyObject(this, kKeyTextScale).get()) : m_textScale;
}

void ZGLSceneObject::setContentScaleRecursive(float scale) {
  setContentScale(scale);
  forEachNode(currentChildren().get(), [scale](ZGLSceneObject* child) { child->setContentScaleRecursive(scale); });
}

void ZGLSceneObject::setImageScaleRecursive(float scale) {
  setImageScale(scale);
  forEachNode(currentChildren().get(), [scale](ZGLSceneObject* child) { child->setImageScaleRecursive(scale); });
}

void ZGLSceneObject::setTextScaleRecursive(float scale) {
  setTextScale(scale);
  forEachNode(currentChildren().get(), [scale](ZGLSceneObject* child) { child->setTextScaleRecursive(scale); });
}

void ZGLSceneObject::setPropertyRecursive(ZObject* value, int32_t key) {
  if (ZGLRenderManager* manager = renderManager()) manager->setProperty(this, value, key);
  forEachNode(currentChildren().get(),
              [value, key](ZGLSceneObject* child) { child->setPropertyRecursive(value, key); });
}

void ZGLSceneObject::finishAnimationRecursive(int32_t key) {
  forEachNode(currentChildren().get(), [key](ZGLSceneObject* child) { child->finishAnimationRecursive(key); });
  finishAnimation(key);
}

void ZGLSceneObject::setNeedsLayout() {
  if (ZGLRenderManager* manager = renderManager()) {
    manager->setNeedsLayout(this);
  } else {
    // No commit to schedule yet; the first layout pass after attaching
    // finds the flag.
    m_needsLayout = true;
  }
}

ZGLPreferredSize ZGLSceneObject::cachedPreferredSize() {
  if (!preferredSizeCacheValid()) {
    m_cachedPreferredSize = preferredSize();
    m_preferredSizeCached = true;
  }
  return m_cachedPreferredSize;
}

void ZGLSceneObject::addGestureRecognizer(ZGLGestureRecognizer* recognizer) {
  if (!recognizer) return;
  if (!m_gestureRecognizers) m_gestureRecognizers = ZMutableArray::create();
  recognizer->setTarget(this);
  m_gestureRecognizers->addObject(recognizer);
  // Adjacent swaps until a pass swaps nothing: a stable order, so
  // recognizers of equal priority keep the order they were added in.
  ZMutableArray* list = m_gestureRecognizers.get();
  const auto priorityAt = [list](uint64_t index) {
    auto* entry = zCastBorrowed<ZGLGestureRecognizer>(list->objectAtIndexNoRetain(index));
    return entry ? entry->priority() : 0;
  };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (uint64_t i = 1; i < list->count(); ++i) {
      if (priorityAt(i - 1) < priorityAt(i)) {
        list->exchangeObjectAtIndex(i - 1, i);
        swapped = true;
      }
    }
  }
}

void ZGLSceneObject::removeGestureRecognizer(ZGLGestureRecognizer* recognizer) {
  if (!m_gestureRecognizers || !recognizer) return;
  // A recognizer that another node has taken since keeps that target.
  if (recognizer->target() == this) recognizer->setTarget(nullptr);
  m_gestureRecognizers->removeObject(recognizer);
}

bool ZGLSceneObject::preferredSizeCacheValid() {
  // Valid only while this node and every current descendant kept theirs, so
  // a change anywhere below makes every ancestor recompute.
  if (!m_preferredSizeCached) return false;
  bool valid = true;
  forEachNode(currentChildren().get(), [&valid](ZGLSceneObject* child) {
    if (valid) valid = child->preferredSizeCacheValid();
  });
  return valid;
}

void ZGLSceneObject::removeChildAtIndex(uint64_t index) {
  // A child already taken in by another node keeps its new parent, whichever
  // of the two lists is applied first.
  auto* child = zCastBorrowed<ZGLSceneObject>(m_children->objectAtIndexNoRetain(index));
  if (child && child->parent() == this) child->setParent(nullptr);
  m_children->removeObjectAtIndex(index);
}

void ZGLSceneObject::reconcileChildren(const ZArray* wanted) {
  // Only nodes can be children; anything else in the list is passed over.
  // The list holds the nodes, so none of them goes away while this runs,
  // and a removed child is never read again.
  std::vector<ZGLSceneObject*> nodes;
  nodes.reserve(wanted->count());
  forEachNode(wanted, [&nodes](ZGLSceneObject* node) { nodes.push_back(node); });
  uint64_t i = 0;
  while (i < nodes.size() && i < m_children->count()) {
    if (m_children->objectAtIndexNoRetain(i) == nodes[i]) {
      ++i;
    } else {
      removeChildAtIndex(i);
    }
  }
  if (i == nodes.size()) {
    while (m_children->count() > nodes.size()) removeChildAtIndex(nodes.size());
    return;
  }
  for (; i < nodes.size(); ++i) insertChild(nodes[i]);
}

void ZGLSceneObject::replaceChildren(ZMutableArray* children) {
  const ZSmartPtr<ZMutableArray> old = m_children;
  forEachNode(old.get(), [this](ZGLSceneObject* child) {
    if (child->parent() == this) child->setParent(nullptr);
  });
  forEachNode(children, [this](ZGLSceneObject* child) { child->setParent(this); });
  m_children.reset(children);
}
