#pragma once
// The application delegate's confirmation before this device leaves a cloud
// computer's trusted users: a list screen asks it instead of deleting an
// account's computer itself. Found through the application's delegate.

#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"

class UIViewController;

class MCYDeleteCloudAlert : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYDeleteCloudAlert";
  using InterfaceParent = MObject;

  virtual void deleteCloudAlert(const ZString* machineUID, UIViewController* controller) = 0;
};
