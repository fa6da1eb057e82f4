#pragma once
// A Bluetooth mouse driven through a vendor's SDK: a manager that reports
// its state, discovers and connects mice, and mice that report movement,
// buttons, wheel steps and touches on their touch surface. The viewer is the
// delegate of both. Where no SDK is registered under
// MCYBluetoothMouseManager's name none is created and nothing of it runs.
// Delegate calls arrive on the main thread.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class MCYBluetoothMouse;

class MCYBluetoothMouseDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYBluetoothMouseDelegate";
  using InterfaceParent = MObject;

  virtual void bluetoothMouseMoved(MCYBluetoothMouse* mouse, int32_t dx, int32_t dy) = 0;
  // Buttons 0 left, 1 right, 2 middle; others are the mouse's own.
  virtual void bluetoothMouseButton(MCYBluetoothMouse* mouse, int32_t button, bool pressed) = 0;
  virtual void bluetoothMouseWheel(MCYBluetoothMouse* mouse, int32_t amount) = 0;
  virtual void bluetoothMouseTouchBegan(MCYBluetoothMouse* mouse, ZPoint point) = 0;
  virtual void bluetoothMouseTouchMoved(MCYBluetoothMouse* mouse, ZPoint point) = 0;
  virtual void bluetoothMouseTouchEnded(MCYBluetoothMouse* mouse, ZPoint point) = 0;
  virtual void bluetoothMouseTouchCancelled(MCYBluetoothMouse* mouse) = 0;
};

class MCYBluetoothMouse : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYBluetoothMouse";
  using InterfaceParent = MObject;

  // Not retained: the delegate detaches itself (null) before it goes.
  virtual void setDelegate(MCYBluetoothMouseDelegate* delegate) = 0;
};

class MCYBluetoothMouseManager;

class MCYBluetoothMouseManagerDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYBluetoothMouseManagerDelegate";
  using InterfaceParent = MObject;

  virtual void bluetoothManagerStateChanged(MCYBluetoothMouseManager* manager) = 0;
  virtual void bluetoothManagerDiscovered(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) = 0;
  virtual void bluetoothManagerConnected(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) = 0;
  virtual void bluetoothManagerFailedToConnect(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) = 0;
  virtual void bluetoothManagerLost(MCYBluetoothMouseManager* manager, MCYBluetoothMouse* mouse) = 0;
};

class MCYBluetoothMouseManager : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYBluetoothMouseManager";
  using InterfaceParent = MObject;

  // The state in which discovery may start.
  static constexpr int32_t kStateReady = 4;
  // The discovery argument the viewer asks with.
  static constexpr int32_t kDiscoverMice = 3;

  // Not retained: the delegate detaches itself (null) before it goes.
  virtual void setDelegate(MCYBluetoothMouseManagerDelegate* delegate) = 0;
  virtual int32_t state() = 0;
  virtual void startDiscovery(int32_t argument) = 0;
  virtual void stopDiscovery() = 0;
  virtual void connect(MCYBluetoothMouse* mouse) = 0;
};
