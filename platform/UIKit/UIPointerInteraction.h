#pragma once
// What the system pointer looks like over a view: the view's pointer
// interaction asks its delegate for a style for the region under the
// pointer; no interaction, or no style, leaves the system's own pointer.

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIObject.h"

class UIPointerInteraction;
class UIView;

class UIPointerStyle final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIPointerStyle";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPointerStyle, UIObject>(this, name); }

  // The pointer is not drawn over the region.
  static ZSmartPtr<UIPointerStyle> hiddenPointerStyle();

  bool isHidden() const { return m_hidden; }

 private:
  explicit UIPointerStyle(bool hidden) : m_hidden(hidden) {}

  bool m_hidden;
};

class MUIPointerInteractionDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIPointerInteractionDelegate";
  using InterfaceParent = MObject;

  // The region is the view's bounds; null keeps the system pointer.
  virtual ZSmartPtr<UIPointerStyle> pointerInteractionStyleForRegion(UIPointerInteraction*, const ZRect& region) {
    return nullptr;
  }
};

class UIPointerInteraction final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIPointerInteraction";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPointerInteraction, UIObject>(this, name); }

  // The delegate is held weakly.
  static ZSmartPtr<UIPointerInteraction> create(MUIPointerInteractionDelegate* delegate);

  ZSmartPtr<MUIPointerInteractionDelegate> delegate() const { return m_delegate.lock(); }
  UIView* view() const { return m_view; }
  // The style over the view; null: the system pointer.
  ZSmartPtr<UIPointerStyle> style();

  // Set by UIView::addInteraction and its removal.
  void setView(UIView* view) { m_view = view; }

 private:
  explicit UIPointerInteraction(MUIPointerInteractionDelegate* delegate) : m_delegate(delegate) {}

  UIWeakPtr<MUIPointerInteractionDelegate> m_delegate;
  UIView* m_view = nullptr;
};
