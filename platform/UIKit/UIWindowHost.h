#pragma once
// The host that puts the scenes' windows in front of a person: it opens the
// display, then runs the main loop, showing every visible window of the
// application and turning the person's input into the toolkit's, until it is
// asked to stop or the last scene has ended. The program asks the class
// registry for the first implementation of MUIWindowHost (the desktop
// window host where it is linked in) and so does not know which one runs;
// the headless host below shows nothing and only runs the loop, for tests
// and machines without a display.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ZObject.h"

class UIObject;
class UISceneHost;

class MUIWindowHost : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MUIWindowHost";
  using InterfaceParent = MObject;

  // No display could be opened.
  static constexpr int32_t kUIWindowHostNoDisplay = -9;

  // Opens the display: kZResultOK, or an error with what went wrong in
  // `reason`, for a person to read.
  virtual int32_t open(std::string& reason) = 0;
  // Runs the main loop over the scenes' windows until `stop` holds or no
  // scene is left; kZResultOK, or the loop's error. Whoever makes `stop`
  // hold also stops the main loop (ZRunLoop::stop), so the host wakes to ask.
  // The host disconnects a scene whose windows the person closed.
  virtual int32_t run(UISceneHost& scenes, const std::function<bool()>& stop) = 0;
  // What the toolkit does with a hardware event the application leaves to
  // it (a key for the focused text field).
  virtual void handleToolkitEvent(UIObject* event) {}
};

class UIHeadlessWindowHost final : public ZObject, public MUIWindowHost {
 public:
  static constexpr char kClassName[] = "UIHeadlessWindowHost";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<UIHeadlessWindowHost, ZObject, MUIWindowHost>(this, name);
  }

  int32_t open(std::string& reason) override;
  int32_t run(UISceneHost& scenes, const std::function<bool()>& stop) override;
};
