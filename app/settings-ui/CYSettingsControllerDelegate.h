#pragma once
// What the settings editor tells the screen that opened it. The opener shows
// the editor in a navigation controller, is its delegate (held weakly) and
// dismisses it: after Done with a valid model (taking the edited copy from
// settings() first), after Cancel (dropping the copy), and after a confirmed
// delete (removing the record itself). The editor itself never closes.

#include <cstdint>

#include "foundation/ZString.h"
#include "platform/UIKit/UIDelegate.h"

class CYSettingsController;

class MCYSettingsControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSettingsControllerDelegate";
  using InterfaceParent = MObject;

  // An opener that confirms a deletion itself names askDelete; the editor
  // then puts up no alert of its own.
  enum class Optional : uint32_t { askDelete };
  virtual bool responds(Optional) const { return false; }

  // Done found the model valid, or, in an editor that closes on the first
  // change, a change was made.
  virtual void settingsControllerDidFinish(CYSettingsController* editor) = 0;
  virtual void settingsControllerDidCancel(CYSettingsController* editor) = 0;
  // The delete button was tapped.
  virtual void settingsControllerAskDelete(CYSettingsController*) {}
  // The user confirmed the editor's own delete alert. Only openers of forms
  // with a delete button get it.
  virtual void settingsControllerDidDelete(CYSettingsController*) {}
  // A "button" row was tapped; the button is the row's "id". Only openers of
  // forms with button rows get it.
  virtual void settingsControllerButton(CYSettingsController*, ZString*) {}
};
