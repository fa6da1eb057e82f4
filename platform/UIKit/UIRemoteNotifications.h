#pragma once
// The system's push service as the application reaches it: asking the user
// for notification types, then for a device token. Every answer goes to the
// application's delegate on the main thread in a later turn. The platform
// registers its service under this name; a desktop without one registers
// the unavailable service, which grants no type and fails every token
// request, so the application's own fallback runs.

#include <cstdint>

#include "platform/UIKit/UIObject.h"

class UIApplication;

// The notification types a user may grant.
using UIUserNotificationType = uint64_t;
inline constexpr UIUserNotificationType kUIUserNotificationTypeBadge = 1u << 0;
inline constexpr UIUserNotificationType kUIUserNotificationTypeSound = 1u << 1;
inline constexpr UIUserNotificationType kUIUserNotificationTypeAlert = 1u << 2;

// What a token request fails with where there is no push service.
inline constexpr int32_t kUIRemoteNotificationsNotAvailable = -7;

class UIRemoteNotificationService : public UIObject {
 public:
  static constexpr char kClassName[] = "UIRemoteNotificationService";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIRemoteNotificationService, UIObject>(this, name); }

  // The delegate's didRegisterUserNotificationSettings follows with the
  // types granted.
  virtual void registerUserNotificationTypes(UIApplication* application, UIUserNotificationType types) = 0;
  // The delegate's didRegisterForRemoteNotifications follows with the
  // device token, or didFailToRegisterForRemoteNotifications with the error.
  virtual void registerForRemoteNotifications(UIApplication* application) = 0;

 protected:
  UIRemoteNotificationService() = default;
};

// Grants nothing and fails every token request with "not available".
class UIRemoteNotificationServiceUnavailable final : public UIRemoteNotificationService {
 public:
  static constexpr char kClassName[] = "UIRemoteNotificationServiceUnavailable";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UIRemoteNotificationServiceUnavailable, UIRemoteNotificationService>(this, name);
  }

  void registerUserNotificationTypes(UIApplication* application, UIUserNotificationType types) override;
  void registerForRemoteNotifications(UIApplication* application) override;
};
