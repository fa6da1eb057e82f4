#pragma once
// What the session and file-transfer screens tell the flow that put them up:
// the user closed the session, or closed the viewer's tutorial; and where
// the settings changed during a session are saved.

#include "foundation/ZObject.h"

class CYServerList;

class MCYSessionScreenOwner : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYSessionScreenOwner";
  using InterfaceParent = MObject;

  virtual void viewerRequestStop() = 0;
  // With true the tutorial is not shown again.
  virtual void tipsDidClose(bool dontShowAgain) = 0;
  // The server list of the session's scene, or null.
  virtual CYServerList* sessionServerList() { return nullptr; }
};
