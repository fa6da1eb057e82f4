#pragma once
// What the panel and keyboard tests share: a headless host of a given idiom
// and width at scale 1 with the viewer's artwork as the images' resources,
// the light or dark appearance, a key target that records what it is sent,
// and a tap as the host delivers one to a control.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings-ui/CYAppearance.h"
#include "app/viewer/CYViewerPanelBase.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIControl.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UISafeArea.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/support/UIDriver.h"

namespace viewer_panels_test {

inline UIHostSettings host(UIUserInterfaceIdiom idiom, double width = 1024, double height = 768) {
  UIHostSettings settings = idiom == kUIUserInterfaceIdiomPad ? UIHostSettings::pad() : UIHostSettings::phone();
  settings.screenBounds = {0, 0, width, height};
  settings.screenScale = 1;
  return settings;
}

// The host and the artwork while it lives; the appearance goes back to light.
class PanelHost {
 public:
  explicit PanelHost(const UIHostSettings& settings) : m_driver(settings) {
    UIImage::setResources(settings_ui_test::FolderResources::create(CALYRA_VIEWER_RESOURCES).get());
  }
  ~PanelHost() {
    setDark(false);
    UIImage::setResources(nullptr);
  }
  PanelHost(const PanelHost&) = delete;
  PanelHost& operator=(const PanelHost&) = delete;

  static void setDark(bool dark) {
    UIColor::setDarkAppearance(dark);
    CYAppearance::setDarkModeQuery(dark ? [] { return true; } : std::function<bool()>());
  }
  UIDriver& driver() { return m_driver; }

 private:
  UIDriver m_driver;
};

// The screen's safe-area insets while it lives; none afterwards.
class SafeAreaScope {
 public:
  explicit SafeAreaScope(const UIEdgeInsets& insets) { uisafearea::setInsets(insets); }
  ~SafeAreaScope() { uisafearea::setInsets({}); }
  SafeAreaScope(const SafeAreaScope&) = delete;
  SafeAreaScope& operator=(const SafeAreaScope&) = delete;
};

// Records every key it is sent into a list that may outlive it.
class KeyRecorder final : public UIObject {
 public:
  static ZSmartPtr<KeyRecorder> create(std::vector<std::string>* keys) {
    return ZSmartPtr<KeyRecorder>(new KeyRecorder(keys));
  }
  void keyPressed(const ZString* key) { m_keys->push_back(zUTF8(key)); }

 private:
  explicit KeyRecorder(std::vector<std::string>* keys) : m_keys(keys) {}
  std::vector<std::string>* m_keys;
};

// A finger down and up in the middle of the control.
inline ::testing::AssertionResult tap(UIControl* control) {
  if (!control) return ::testing::AssertionFailure() << "no control";
  const ZRect frame = control->frame();
  const ZPoint middle{frame.width / 2, frame.height / 2};
  if (!control->touchBegan(middle)) return ::testing::AssertionFailure() << "the control takes no touch";
  control->touchEnded(middle);
  return ::testing::AssertionSuccess();
}

inline std::string text(const ZString* value) { return zUTF8(value); }

// Whether two images hold the same pixels.
inline bool samePixels(const UIImage* a, const UIImage* b) {
  if (!a || !b) return a == b;
  if (a->size().width != b->size().width || a->size().height != b->size().height) return false;
  for (int64_t y = 0; y < a->size().height * a->scale(); ++y) {
    for (int64_t x = 0; x < a->size().width * a->scale(); ++x) {
      if (a->pixelRGBA(x, y) != b->pixelRGBA(x, y)) return false;
    }
  }
  return true;
}

}  // namespace viewer_panels_test
