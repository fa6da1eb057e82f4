#pragma once
// A button of a navigation bar: a system item (Done, Cancel, Edit, Add,
// Refresh), a titled one or one showing a view of the owner's, with the target
// and action it sends when tapped, and whether it can be.

#include <string>

#include "foundation/ZString.h"
#include "platform/UIKit/UITargetAction.h"
#include "platform/UIKit/UIView.h"

using UIBarButtonSystemItem = int32_t;
inline constexpr UIBarButtonSystemItem kUIBarButtonSystemItemDone = 0;
inline constexpr UIBarButtonSystemItem kUIBarButtonSystemItemCancel = 1;
inline constexpr UIBarButtonSystemItem kUIBarButtonSystemItemEdit = 2;
inline constexpr UIBarButtonSystemItem kUIBarButtonSystemItemAdd = 4;
inline constexpr UIBarButtonSystemItem kUIBarButtonSystemItemRefresh = 13;

using UIBarButtonItemStyle = int32_t;
inline constexpr UIBarButtonItemStyle kUIBarButtonItemStylePlain = 0;
inline constexpr UIBarButtonItemStyle kUIBarButtonItemStyleBordered = 1;
inline constexpr UIBarButtonItemStyle kUIBarButtonItemStyleDone = 2;

class UIBarButtonItem : public UIObject {
 public:
  static constexpr char kClassName[] = "UIBarButtonItem";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIBarButtonItem, UIObject>(this, name); }

  // Done has the done style, the others (Cancel, Edit, Add, Refresh) the
  // plain one; each is titled as the system titles it. Null for another
  // system item.
  static ZSmartPtr<UIBarButtonItem> createWithSystemItem(UIBarButtonSystemItem item, UITargetAction action);
  static ZSmartPtr<UIBarButtonItem> createWithTitle(const ZString* title, UIBarButtonItemStyle style,
                                                    UITargetAction action);
  // An item that shows the view and sends nothing.
  static ZSmartPtr<UIBarButtonItem> createWithCustomView(UIView* view);

  const ZString* title() const { return m_title.get(); }
  UIView* customView() const { return m_customView.get(); }
  UIBarButtonItemStyle style() const { return m_style; }
  // -1 for a titled item.
  UIBarButtonSystemItem systemItem() const { return m_systemItem; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  const UITargetAction& targetAction() const { return m_action; }

  // What a tap does: the action, sent with this item, while it is enabled and
  // its target lives. Whether it was sent.
  bool sendAction();

 private:
  UIBarButtonItem(const ZString* title, UIBarButtonItemStyle style, UIBarButtonSystemItem item, UITargetAction action)
      : m_title(title), m_style(style), m_systemItem(item), m_action(std::move(action)) {}

  const ZSmartPtr<const ZString> m_title;
  const UIBarButtonItemStyle m_style;
  const UIBarButtonSystemItem m_systemItem;
  const UITargetAction m_action;
  ZSmartPtr<UIView> m_customView;
  bool m_enabled = true;
};
