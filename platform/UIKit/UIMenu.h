#pragma once
// Context menus: a menu holds actions and further menus in order; a menu
// marked inline shows its children in place, set apart from their
// neighbours. An action runs its handler when chosen; one with the
// destructive attribute is drawn as a warning. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"

// What a menu and an action share: the title (may be null).
class UIMenuElement : public UIObject {
 public:
  static constexpr char kClassName[] = "UIMenuElement";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIMenuElement, UIObject>(this, name); }

  const ZString* title() const { return m_title.get(); }

 protected:
  explicit UIMenuElement(const ZString* title) : m_title(title) {}

 private:
  const ZSmartPtr<const ZString> m_title;
};

using UIMenuElementAttributes = uint32_t;
inline constexpr UIMenuElementAttributes kUIMenuElementAttributesDestructive = 1u << 1;

class UIAction final : public UIMenuElement {
 public:
  static constexpr char kClassName[] = "UIAction";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIAction, UIMenuElement>(this, name); }

  using Handler = std::function<void(UIAction*)>;

  // The handler may be empty.
  static ZSmartPtr<UIAction> create(const ZString* title, Handler handler);

  UIMenuElementAttributes attributes() const { return m_attributes; }
  void setAttributes(UIMenuElementAttributes attributes) { m_attributes = attributes; }
  // What choosing it does.
  void perform() {
    if (m_handler) m_handler(this);
  }

 private:
  UIAction(const ZString* title, Handler handler) : UIMenuElement(title), m_handler(std::move(handler)) {}

  const Handler m_handler;
  UIMenuElementAttributes m_attributes = 0;
};

using UIMenuOptions = uint32_t;
inline constexpr UIMenuOptions kUIMenuOptionsDisplayInline = 1u << 0;

class UIMenu final : public UIMenuElement {
 public:
  static constexpr char kClassName[] = "UIMenu";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIMenu, UIMenuElement>(this, name); }

  static ZSmartPtr<UIMenu> create(const ZString* title, UIMenuOptions options,
                                  std::vector<ZSmartPtr<UIMenuElement>> children);

  UIMenuOptions options() const { return m_options; }
  bool isInline() const { return (m_options & kUIMenuOptionsDisplayInline) != 0; }
  const std::vector<ZSmartPtr<UIMenuElement>>& children() const { return m_children; }

 private:
  UIMenu(const ZString* title, UIMenuOptions options, std::vector<ZSmartPtr<UIMenuElement>> children)
      : UIMenuElement(title), m_options(options), m_children(std::move(children)) {}

  const UIMenuOptions m_options;
  const std::vector<ZSmartPtr<UIMenuElement>> m_children;
};
