#pragma once
// Scenes: each window of the application is a scene that the system connects
// from a session, after asking the application's delegate for the scene's
// configuration. A user activity asks for a new scene that continues it: its
// type names what to continue and its user info carries the values.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"

// The roles of scene sessions.
inline constexpr char kUIWindowSceneSessionRoleApplication[] = "UIWindowSceneSessionRoleApplication";
inline constexpr char kUIWindowSceneSessionRoleExternalDisplay[] = "UIWindowSceneSessionRoleExternalDisplay";
// The class of window scenes, as a configuration names it.
inline constexpr char kUIWindowSceneClassName[] = "UIWindowScene";

class UISceneSession final : public UIObject {
 public:
  static constexpr char kClassName[] = "UISceneSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISceneSession, UIObject>(this, name); }

  // A session of that role with a fresh identifier.
  static ZSmartPtr<UISceneSession> create(const ZString* role);

  const ZString* role() const { return m_role.get(); }
  const ZString* persistentIdentifier() const { return m_identifier.get(); }
  // "<UISceneSession identifier role>".
  ZSmartPtr<ZString> description() const override;

 private:
  UISceneSession(const ZString* role, const ZString* identifier) : m_role(role), m_identifier(identifier) {}

  const ZSmartPtr<const ZString> m_role;
  const ZSmartPtr<const ZString> m_identifier;
};

// What the system makes for a connecting session: the scene's class and the
// class of the scene's delegate, by name.
class UISceneConfiguration final : public UIObject {
 public:
  static constexpr char kClassName[] = "UISceneConfiguration";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISceneConfiguration, UIObject>(this, name); }

  static ZSmartPtr<UISceneConfiguration> create(const ZString* name, const ZString* sessionRole);

  const ZString* name() const { return m_name.get(); }
  const ZString* role() const { return m_role.get(); }
  const ZString* sceneClassName() const { return m_sceneClass.get(); }
  void setSceneClassName(const ZString* name) { m_sceneClass.reset(name); }
  const ZString* delegateClassName() const { return m_delegateClass.get(); }
  void setDelegateClassName(const ZString* name) { m_delegateClass.reset(name); }

 private:
  UISceneConfiguration(const ZString* name, const ZString* role) : m_name(name), m_role(role) {}

  const ZSmartPtr<const ZString> m_name;
  const ZSmartPtr<const ZString> m_role;
  ZSmartPtr<const ZString> m_sceneClass;
  ZSmartPtr<const ZString> m_delegateClass;
};

class NSUserActivity final : public UIObject {
 public:
  static constexpr char kClassName[] = "NSUserActivity";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<NSUserActivity, UIObject>(this, name); }

  static ZSmartPtr<NSUserActivity> create(const ZString* activityType);

  const ZString* activityType() const { return m_type.get(); }
  ZSmartPtr<ZDictionary> userInfo() const { return m_userInfo; }
  // Kept as a copy.
  void setUserInfo(const ZDictionary* userInfo);

 private:
  explicit NSUserActivity(const ZString* type) : m_type(type) {}

  const ZSmartPtr<const ZString> m_type;
  ZSmartPtr<ZDictionary> m_userInfo;
};
