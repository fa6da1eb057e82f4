#include "platform/UIKit/UIRemoteNotifications.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIPerform.h"

namespace {

ZClassRegistration<UIRemoteNotificationServiceUnavailable> s_registration(UIRemoteNotificationService::kClassName);

// The delegate of the moment, in a later turn.
template <class Call>
void answerLater(Call call) {
  uiRunAfterDelay(0, [call = std::move(call)] {
    UIApplication* application = UIApplication::sharedApplication();
    if (const ZSmartPtr<MUIApplicationDelegate> delegate = application->delegate()) call(application, delegate.get());
  });
}

}  // namespace

void UIRemoteNotificationServiceUnavailable::registerUserNotificationTypes(UIApplication*, UIUserNotificationType) {
  zLog("UIRemoteNotifications", nullptr, 2, "push notifications are not available here: no type granted.");
  answerLater([](UIApplication* application, MUIApplicationDelegate* delegate) {
    delegate->didRegisterUserNotificationSettings(application, 0);
  });
}

void UIRemoteNotificationServiceUnavailable::registerForRemoteNotifications(UIApplication*) {
  answerLater([](UIApplication* application, MUIApplicationDelegate* delegate) {
    delegate->didFailToRegisterForRemoteNotifications(application, kUIRemoteNotificationsNotAvailable);
  });
}
