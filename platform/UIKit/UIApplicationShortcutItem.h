#pragma once
// A quick action on the application's icon: its type, title, subtitle, one
// of the system's icons and the values the application gets back when the
// user chooses it.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"

using UIApplicationShortcutIconType = int32_t;
inline constexpr UIApplicationShortcutIconType kUIApplicationShortcutIconTypeCompose = 0;
inline constexpr UIApplicationShortcutIconType kUIApplicationShortcutIconTypePlay = 1;

class UIApplicationShortcutItem final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIApplicationShortcutItem";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIApplicationShortcutItem, UIObject>(this, name); }

  // Subtitle and user info may be null; the user info is kept as a copy.
  static ZSmartPtr<UIApplicationShortcutItem> create(const ZString* type, const ZString* title, const ZString* subtitle,
                                                     UIApplicationShortcutIconType icon, const ZDictionary* userInfo);

  const ZString* type() const { return m_type.get(); }
  const ZString* localizedTitle() const { return m_title.get(); }
  const ZString* localizedSubtitle() const { return m_subtitle.get(); }
  UIApplicationShortcutIconType iconType() const { return m_icon; }
  const ZDictionary* userInfo() const { return m_userInfo.get(); }

 private:
  UIApplicationShortcutItem(const ZString* type, const ZString* title, const ZString* subtitle,
                            UIApplicationShortcutIconType icon, const ZDictionary* userInfo)
      : m_type(type),
        m_title(title),
        m_subtitle(subtitle),
        m_icon(icon),
        m_userInfo(userInfo ? zCopyAs<ZDictionary>(userInfo) : nullptr) {}

  const ZSmartPtr<const ZString> m_type;
  const ZSmartPtr<const ZString> m_title;
  const ZSmartPtr<const ZString> m_subtitle;
  const UIApplicationShortcutIconType m_icon;
  const ZSmartPtr<const ZDictionary> m_userInfo;
};

inline ZSmartPtr<UIApplicationShortcutItem> UIApplicationShortcutItem::create(const ZString* type, const ZString* title,
                                                                              const ZString* subtitle,
                                                                              UIApplicationShortcutIconType icon,
                                                                              const ZDictionary* userInfo) {
  return ZSmartPtr<UIApplicationShortcutItem>(new UIApplicationShortcutItem(type, title, subtitle, icon, userInfo));
}
