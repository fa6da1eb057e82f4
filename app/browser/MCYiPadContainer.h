#pragma once
// What the tablet's detail screens (the list and the grid) and their
// container ask of each other. The container shows one detail screen for
// the chosen scanner, forwards the list model's scan events to it, and stops
// its own spinner when the screen's pull-to-refresh is cancelled. A detail
// screen holds its container weakly: the container owns the screen.

#include "app/shell/MCYContainerController.h"

class CYNetScanner;

class MCYiPadContainer : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYiPadContainer";
  using InterfaceParent = MObject;

  // The user cancelled the refresh of the detail screen's scanner.
  virtual void stopRefresh() = 0;
};

class MCYiPadDetailController : public MCYContainerController {
 public:
  static constexpr char kClassName[] = "MCYiPadDetailController";
  using InterfaceParent = MCYContainerController;

  // A scan of the scanner shown started, or finished.
  virtual void startScanning(CYNetScanner* scanner) = 0;
  virtual void stopScanning(CYNetScanner* scanner) = 0;
};
