#pragma once
// What a container of the computer-list screens asks of the child it
// shows: to follow a change of the scanner it shows, and to keep the
// delegate through which a child reports to the container (held weakly).
//
// The delegate hears what a person does with an entry of a list screen:
// each message names the screen, on which alerts and pushed editors go.
// The scene's connector is the delegate of every list screen; a container
// relays its children's messages to it.

#include "platform/UIKit/UIMenu.h"
#include "platform/UIKit/UIObject.h"

class CYCommonSettings;
class CYNetScanner;
class UIViewController;

class MCYContainerControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYContainerControllerDelegate";
  using InterfaceParent = MObject;

  // A tap on the entry or its picture.
  virtual void serverScreenClicked(UIViewController* list, CYCommonSettings* settings) = 0;
  // The entry's disclosure (gear or star) button.
  virtual void serverDisclosureClicked(UIViewController* list, CYCommonSettings* settings, CYNetScanner* scanner) = 0;
  // The list's add button; the scanner is the list's.
  virtual void addClicked(UIViewController* list, CYNetScanner* scanner) = 0;
  // The entry's context menu; null when it would be empty.
  virtual ZSmartPtr<UIMenu> menuForSettings(UIViewController* list, CYCommonSettings* settings,
                                            CYNetScanner* scanner) = 0;
};

class MCYContainerController : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYContainerController";
  using InterfaceParent = MObject;

  // The scanner may be null.
  virtual void updateScanner(CYNetScanner* scanner) = 0;
  virtual ZSmartPtr<MCYContainerControllerDelegate> delegate() const = 0;
  virtual void setDelegate(MCYContainerControllerDelegate* delegate) = 0;
};
