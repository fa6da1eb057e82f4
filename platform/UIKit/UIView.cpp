#include "platform/UIKit/UIView.h"

#include <algorithm>
#include <string>

#include "foundation/ZClock.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRunLoop.h"
#include "platform/UIKit/CALayer.h"
#include "platform/UIKit/UIGestureRecognizer.h"
#include "platform/UIKit/UIPointerInteraction.h"
#include "platform/UIKit/UISafeArea.h"
#include "platform/UIKit/UIWindow.h"

namespace {

// One axis of a subview: its near margin, size and far margin within the
// superview's old extent, and which of them are flexible.
struct AxisParts {
  double values[3];
  bool flexible[3];
};

// The new near margin and size once the extent grew by delta: the flexible
// parts share the change.
std::pair<double, double> resizeAxis(const AxisParts& parts, double delta) {
  double sum = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!parts.flexible[i]) continue;
    sum += parts.values[i];
    ++count;
  }
  double shares[3] = {0, 0, 0};
  for (int i = 0; i < 3 && count > 0; ++i) {
    if (parts.flexible[i]) shares[i] = sum != 0 ? delta * parts.values[i] / sum : delta / count;
  }
  return {parts.values[0] + shares[0], parts.values[1] + shares[1]};
}

struct AnimationBlock {
  std::string name;
  double duration = 0.2;
};

// The animation blocks open now, innermost last.
std::vector<AnimationBlock>& openBlocks() {
  static std::vector<AnimationBlock> blocks;
  return blocks;
}

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

// Slow at both ends, as the toolkit's default curve.
double easeInOut(double t) { return t * t * (3 - 2 * t); }

}  // namespace

void UIView::beginAnimations(const char* name) { openBlocks().push_back({name ? name : "", 0.2}); }

void UIView::setAnimationDuration(double seconds) {
  if (!openBlocks().empty()) openBlocks().back().duration = std::max(0.0, seconds);
}

void UIView::commitAnimations() {
  if (!openBlocks().empty()) openBlocks().pop_back();
}

bool UIView::isAnimating() const { return m_animationDuration > 0 && now() < m_animationStart + m_animationDuration; }

ZRect UIView::presentationFrame() const {
  if (!isAnimating()) return m_frame;
  const double t = easeInOut(std::clamp((now() - m_animationStart) / m_animationDuration, 0.0, 1.0));
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {mix(m_animationFrom.x, m_frame.x), mix(m_animationFrom.y, m_frame.y),
          mix(m_animationFrom.width, m_frame.width), mix(m_animationFrom.height, m_frame.height)};
}

ZSmartPtr<UIView> UIView::create(const ZRect& frame) { return ZSmartPtr<UIView>(new UIView(frame)); }

UIView::UIView(const ZRect& frame) : m_frame(frame) {}

UIView::~UIView() {
  for (const ZSmartPtr<UIView>& view : m_subviews) view->m_superview = nullptr;
  detachInputObjects();
}

void UIView::setFrame(const ZRect& frame) {
  const ZSize oldSize{m_frame.width, m_frame.height};
  if (!openBlocks().empty() && !ZRect::isEqual(frame, m_frame) && openBlocks().back().duration > 0) {
    m_animationFrom = presentationFrame();
    m_animationStart = now();
    m_animationDuration = openBlocks().back().duration;
  }
  m_frame = frame;
  boundsSizeChanged(oldSize);
}

void UIView::setBounds(const ZRect& bounds) {
  const ZSize oldSize{m_frame.width, m_frame.height};
  const ZPoint middle = center();
  m_boundsOrigin = {bounds.x, bounds.y};
  m_frame = {middle.x - bounds.width / 2, middle.y - bounds.height / 2, bounds.width, bounds.height};
  boundsSizeChanged(oldSize);
}

void UIView::setCenter(const ZPoint& center) {
  m_frame.x = center.x - m_frame.width / 2;
  m_frame.y = center.y - m_frame.height / 2;
}

void UIView::boundsSizeChanged(const ZSize& oldSize) {
  if (oldSize.width == m_frame.width && oldSize.height == m_frame.height) return;
  if (m_autoresizesSubviews) resizeSubviews(oldSize);
  setNeedsLayout();
  if (m_superview) m_superview->setNeedsLayout();
}

void UIView::resizeSubviews(const ZSize& oldSize) {
  const double dx = m_frame.width - oldSize.width;
  const double dy = m_frame.height - oldSize.height;
  // A subview's own resize may change the list (a subclass reacting to it).
  const std::vector<ZSmartPtr<UIView>> subviews = m_subviews;
  for (const ZSmartPtr<UIView>& view : subviews) {
    const UIViewAutoresizing mask = view->m_autoresizingMask;
    if (mask == kUIViewAutoresizingNone) continue;
    const ZRect f = view->m_frame;
    const AxisParts horizontal{
        {f.x, f.width, oldSize.width - f.x - f.width},
        {(mask & kUIViewAutoresizingFlexibleLeftMargin) != 0, (mask & kUIViewAutoresizingFlexibleWidth) != 0,
         (mask & kUIViewAutoresizingFlexibleRightMargin) != 0}};
    const AxisParts vertical{
        {f.y, f.height, oldSize.height - f.y - f.height},
        {(mask & kUIViewAutoresizingFlexibleTopMargin) != 0, (mask & kUIViewAutoresizingFlexibleHeight) != 0,
         (mask & kUIViewAutoresizingFlexibleBottomMargin) != 0}};
    const auto [x, width] = resizeAxis(horizontal, dx);
    const auto [y, height] = resizeAxis(vertical, dy);
    view->setFrame({x, y, width, height});
  }
}

UIWindow* UIView::window() const {
  const UIView* root = this;
  while (root->m_superview) root = root->m_superview;
  return static_cast<UIWindow*>(const_cast<UIView*>(root)->castTo(UIWindow::kClassName));
}

UIEdgeInsets UIView::safeAreaInsets() const {
  UIWindow* root = window();
  if (!root) return {};
  // The view's bounds in the window's coordinates.
  ZRect rect = bounds();
  for (const UIView* view = this; view != root; view = view->m_superview) {
    rect.x += view->m_frame.x - view->m_boundsOrigin.x;
    rect.y += view->m_frame.y - view->m_boundsOrigin.y;
  }
  const ZRect area = uisafearea::insets().inset(root->bounds());
  auto reach = [](double overlap, double size) { return std::clamp(overlap, 0.0, std::max(0.0, size)); };
  return {reach(area.y - rect.y, rect.height), reach(area.x - rect.x, rect.width),
          reach(rect.y + rect.height - (area.y + area.height), rect.height),
          reach(rect.x + rect.width - (area.x + area.width), rect.width)};
}

bool UIView::isDescendantOfView(const UIView* view) const {
  for (const UIView* v = this; v; v = v->m_superview) {
    if (v == view) return true;
  }
  return false;
}

int64_t UIView::indexOfSubview(const UIView* view) const {
  for (size_t i = 0; i < m_subviews.size(); ++i) {
    if (m_subviews[i].get() == view) return static_cast<int64_t>(i);
  }
  return -1;
}

void UIView::addSubview(UIView* view) { insertSubview(view, static_cast<int64_t>(m_subviews.size())); }

void UIView::insertSubviewBelow(UIView* view, UIView* sibling) {
  const int64_t index = indexOfSubview(sibling);
  insertSubview(view, index < 0 ? static_cast<int64_t>(m_subviews.size()) : index);
}

void UIView::insertSubviewAbove(UIView* view, UIView* sibling) {
  const int64_t index = indexOfSubview(sibling);
  insertSubview(view, index < 0 ? static_cast<int64_t>(m_subviews.size()) : index + 1);
}

void UIView::insertSubview(UIView* view, int64_t index) {
  if (!view) return;
  if (isDescendantOfView(view)) {
    zLog("UIView", this, 1, "cannot add a view as a subview of itself or of a view under it");
    return;
  }
  attach(view, index);
}

void UIView::attach(UIView* view, int64_t index) {
  const ZSmartPtr<UIView> held(view);
  if (view->m_superview == this) {
    // Rearranging siblings moves nothing into or out of a window.
    const int64_t current = indexOfSubview(view);
    m_subviews.erase(m_subviews.begin() + current);
    index = std::clamp<int64_t>(index > current ? index - 1 : index, 0, static_cast<int64_t>(m_subviews.size()));
    m_subviews.insert(m_subviews.begin() + index, held);
    return;
  }
  UIWindow* oldWindow = view->window();
  view->detachFromSuperview();
  index = std::clamp<int64_t>(index, 0, static_cast<int64_t>(m_subviews.size()));
  m_subviews.insert(m_subviews.begin() + index, held);
  view->m_superview = this;
  view->tellMovedToWindow(oldWindow);
  view->didMoveToSuperview();
  view->setNeedsLayout();
  setNeedsLayout();
}

void UIView::detachFromSuperview() {
  UIView* superview = m_superview;
  if (!superview) return;
  const int64_t index = superview->indexOfSubview(this);
  m_superview = nullptr;
  // Erasing may release the last outside reference: the caller holds one.
  superview->m_subviews.erase(superview->m_subviews.begin() + index);
}

void UIView::removeFromSuperview() {
  if (!m_superview) return;
  const ZSmartPtr<UIView> held(this);
  UIWindow* oldWindow = window();
  m_superview->setNeedsLayout();
  detachFromSuperview();
  tellMovedToWindow(oldWindow);
  didMoveToSuperview();
}

void UIView::tellMovedToWindow(UIWindow* oldWindow) {
  UIWindow* newWindow = window();
  if (oldWindow == newWindow) return;
  if (oldWindow) {
    ZSmartPtr<UIResponder> first = oldWindow->firstResponder();
    auto* firstView = first ? static_cast<UIView*>(first->castTo(kClassName)) : nullptr;
    if (firstView && firstView->isDescendantOfView(this)) {
      // It asks its window, which it has left: the old one forgets it here.
      firstView->resignFirstResponder();
      oldWindow->setFirstResponder(nullptr);
    }
  }
  // Parents first; a subclass reacting may change the list it is walked from.
  std::vector<ZSmartPtr<UIView>> pending{ZSmartPtr<UIView>(this)};
  while (!pending.empty()) {
    const ZSmartPtr<UIView> view = pending.back();
    pending.pop_back();
    if (view->window() != newWindow) continue;
    view->didMoveToWindow();
    if (view->m_needsLayout && newWindow) newWindow->scheduleLayoutPass();
    pending.insert(pending.end(), view->m_subviews.rbegin(), view->m_subviews.rend());
  }
}

void UIView::setNeedsLayout() {
  m_needsLayout = true;
  if (UIWindow* window = this->window()) window->scheduleLayoutPass();
}

void UIView::layoutIfNeeded() {
  const ZSmartPtr<UIView> held(this);
  if (m_needsLayout) {
    m_needsLayout = false;
    layoutSubviews();
  }
  const std::vector<ZSmartPtr<UIView>> subviews = m_subviews;
  for (const ZSmartPtr<UIView>& view : subviews) {
    if (view->m_superview == this) view->layoutIfNeeded();
  }
}

void UIView::addSublayer(CALayer* layer) {
  if (layer && std::find(m_sublayers.begin(), m_sublayers.end(), layer) == m_sublayers.end())
    m_sublayers.emplace_back(layer);
}

ZSize UIView::sizeThatFits(const ZSize&) const { return {m_frame.width, m_frame.height}; }

void UIView::sizeToFit() {
  const ZSize size = sizeThatFits({m_frame.width, m_frame.height});
  setFrame({m_frame.x, m_frame.y, size.width, size.height});
}

void UIView::bringSubviewToFront(UIView* view) {
  if (view && view->m_superview == this) attach(view, static_cast<int64_t>(m_subviews.size()));
}

UIView* UIView::viewWithTag(int64_t tag) {
  if (m_tag == tag) return this;
  for (const ZSmartPtr<UIView>& view : m_subviews) {
    if (UIView* found = view->viewWithTag(tag)) return found;
  }
  return nullptr;
}

ZSmartPtr<UIResponder> UIView::nextResponder() const {
  if (ZSmartPtr<UIResponder> controller = m_controller.lock()) return controller;
  return ZSmartPtr<UIResponder>(m_superview);
}
