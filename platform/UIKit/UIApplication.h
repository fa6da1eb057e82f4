#pragma once
// The application object: its windows (the key one among them), its
// delegate, the badge on its icon and the opening of URLs in other
// applications. One per process, on the main thread.

#include <functional>
#include <vector>

#include "foundation/ZURL.h"
#include "platform/UIKit/UIResponder.h"

// What the application's delegate is; the life-cycle messages it answers are
// added with the scenes that send them.
class MUIApplicationDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIApplicationDelegate";
  using InterfaceParent = MObject;
};

class UIApplication : public UIResponder {
 public:
  static constexpr char kClassName[] = "UIApplication";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIApplication, UIResponder>(this, name); }

  // Opens a URL in another application: whether it was opened. Called on the
  // main thread; its answer may come from another thread.
  using URLOpener = std::function<void(const ZURL* url, std::function<void(bool opened)> done)>;

  static UIApplication* sharedApplication();

  // Held weakly.
  ZSmartPtr<MUIApplicationDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(MUIApplicationDelegate* delegate) { m_delegate = UIWeakPtr<MUIApplicationDelegate>(delegate); }

  // The key window, or null; windows are held weakly.
  UIWindow* keyWindow() const;
  void setKeyWindow(UIWindow* window);
  std::vector<ZSmartPtr<UIWindow>> windows() const;

  int64_t applicationIconBadgeNumber() const { return m_badge; }
  void setApplicationIconBadgeNumber(int64_t number) { m_badge = number; }

  // Hands the URL to the opener; the completion (may be empty) runs on the
  // main thread in a later turn with whether it was opened. A URL without a
  // scheme is not opened.
  void openURL(const ZURL* url, std::function<void(bool opened)> completion);
  // The host's way of opening URLs (null: the desktop's own, xdg-open).
  void setURLOpener(URLOpener opener);

 private:
  UIApplication() = default;

  UIWeakPtr<MUIApplicationDelegate> m_delegate;
  UIWeakPtr<UIWindow> m_keyWindow;
  std::vector<UIWeakPtr<UIWindow>> m_windows;
  int64_t m_badge = 0;
  URLOpener m_opener;
};
