#include "platform/UIKit/UIApplication.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <utility>

#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "platform/UIKit/UIPerform.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

extern char** environ;

namespace {

// Starts xdg-open with the URL as its one argument (no shell, and a URL
// always starts with its scheme, never with an option's dash) and reports
// its exit status from a waiting thread.
void openWithDesktop(const ZURL* url, std::function<void(bool)> done) {
  std::string text = url->absoluteString()->utf8String();
  std::string program = "xdg-open";
  char* arguments[] = {program.data(), text.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
    zLog("UIApplication", nullptr, 1, "cannot start xdg-open to open a URL");
    done(false);
    return;
  }
  std::thread([child, done = std::move(done)] {
    int status = 0;
    const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    done(exited);
  }).detach();
}

}  // namespace

UIApplication* UIApplication::sharedApplication() {
  static UIApplication* const application = ZSmartPtr<UIApplication>(new UIApplication).detach();
  return application;
}

UIWindow* UIApplication::keyWindow() const {
  // Windows live on the main thread, where this is asked: the one locked here
  // is held by whoever shows it.
  return m_keyWindow.lock().get();
}

void UIApplication::setKeyWindow(UIWindow* window) {
  m_keyWindow = UIWeakPtr<UIWindow>(window);
  std::erase_if(m_windows, [](const UIWeakPtr<UIWindow>& w) { return !w.lock(); });
  for (const UIWeakPtr<UIWindow>& known : m_windows) {
    if (known.refersTo(window)) return;
  }
  m_windows.emplace_back(window);
}

std::vector<ZSmartPtr<UIWindow>> UIApplication::windows() const {
  std::vector<ZSmartPtr<UIWindow>> result;
  for (const UIWeakPtr<UIWindow>& window : m_windows) {
    if (ZSmartPtr<UIWindow> strong = window.lock()) result.push_back(std::move(strong));
  }
  return result;
}

void UIApplication::setURLOpener(URLOpener opener) { m_opener = std::move(opener); }

void UIApplication::openURL(const ZURL* url, std::function<void(bool)> completion) {
  auto answer = [completion = std::move(completion)](bool opened) {
    uiRunAfterDelay(0, [completion, opened] {
      if (completion) completion(opened);
    });
  };
  ZSmartPtr<ZString> scheme = url ? url->scheme() : nullptr;
  if (!scheme || scheme->length() == 0) {
    answer(false);
    return;
  }
  if (m_opener)
    m_opener(url, std::move(answer));
  else
    openWithDesktop(url, std::move(answer));
}

void UIApplication::requestSceneSessionActivation(UISceneSession* session, NSUserActivity* activity,
                                                  const ZDictionary* options,
                                                  std::function<void(int32_t)> errorHandler) {
  auto failed = [errorHandler = std::move(errorHandler)](int32_t error) {
    uiRunAfterDelay(0, [errorHandler, error] {
      if (errorHandler) errorHandler(error);
    });
  };
  if (!m_sceneActivator) {
    zLog("UIApplication", nullptr, 1, "no host makes scenes: the scene activation is refused");
    failed(kUISceneActivationUnavailable);
    return;
  }
  m_sceneActivator(session, activity, options, std::move(failed));
}

namespace {

ZSmartPtr<UIRemoteNotificationService> registeredPushService() {
  return ZClassFactory::shared()->sharedInstanceOf<UIRemoteNotificationService>();
}

}  // namespace

void UIApplication::registerUserNotificationTypes(UIUserNotificationType types) {
  const ZSmartPtr<UIRemoteNotificationService> service = m_pushService ? m_pushService : registeredPushService();
  if (service) service->registerUserNotificationTypes(this, types);
}

void UIApplication::registerForRemoteNotifications() {
  const ZSmartPtr<UIRemoteNotificationService> service = m_pushService ? m_pushService : registeredPushService();
  if (service) service->registerForRemoteNotifications(this);
}
