#pragma once
// What a scene asks of the computer browser's root screen, the tablet's or
// the phone's: the scene's dispatcher and list model it was made with, and
// the connector it made, which turns every action on a computer list into
// an alert, an editor or a connection.

#include "app/serverlist/CYServerListView.h"
#include "app/shell/CYConnector.h"
#include "app/shell/CYDispatcher.h"
#include "platform/UIKit/UIObject.h"

class MCYRootController : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYRootController";
  using InterfaceParent = MObject;

  virtual CYDispatcher* dispatcher() const = 0;
  virtual CYServerListView* serverListView() const = 0;
  virtual CYConnector* connector() const = 0;
};
