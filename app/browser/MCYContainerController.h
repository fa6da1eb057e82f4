#pragma once
// What a container of the computer-list screens asks of the child it
// shows: to follow a change of the scanner it shows, and to keep the
// delegate through which a child reports to the container (held weakly).
// The messages of the delegate belong to the screens that send them; a
// child that sends none only keeps it.

#include "platform/UIKit/UIObject.h"

class CYNetScanner;

class MCYContainerControllerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYContainerControllerDelegate";
  using InterfaceParent = MObject;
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
