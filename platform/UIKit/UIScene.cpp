#include "platform/UIKit/UIScene.h"

#include "foundation/ZGUID.h"

ZSmartPtr<UISceneSession> UISceneSession::create(const ZString* role) {
  return ZSmartPtr<UISceneSession>(new UISceneSession(role, ZGUID::create()->string().get()));
}

ZSmartPtr<ZString> UISceneSession::description() const {
  return ZString::createWithCFormat("<UISceneSession %Z %Z>", m_identifier.get(), m_role.get());
}

ZSmartPtr<UISceneConfiguration> UISceneConfiguration::create(const ZString* name, const ZString* sessionRole) {
  return ZSmartPtr<UISceneConfiguration>(new UISceneConfiguration(name, sessionRole));
}

ZSmartPtr<NSUserActivity> NSUserActivity::create(const ZString* activityType) {
  return ZSmartPtr<NSUserActivity>(new NSUserActivity(activityType));
}

void NSUserActivity::setUserInfo(const ZDictionary* userInfo) {
  m_userInfo = userInfo ? zCopyAs<ZDictionary>(userInfo) : nullptr;
}
