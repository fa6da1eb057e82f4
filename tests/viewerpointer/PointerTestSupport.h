#pragma once
// The viewer's pointer input in the headless host over a connection that
// records every pointer operation the viewer asks of it, optionally with a
// pen interface, and a stand-in for the Bluetooth mouse SDK that the tests
// drive by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/MCYBluetoothMouse.h"
#include "app/viewer/MCYTabletEvents.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/StubRemoteConnection.h"
#include "tests/support/UIDriver.h"

namespace viewerpointer_test {

// One pointer operation as the connection received it.
struct PointerCall {
  std::string kind;  // "pointer", "click", "scroll", "edge", "scale"
  int64_t mask = 0;
  int64_t x = 0;
  int64_t y = 0;
  double dx = 0;
  double dy = 0;
  bool operator==(const PointerCall&) const = default;
};
void PrintTo(const PointerCall& call, std::ostream* out);

class RecordingConnection : public StubRemoteConnection {
 public:
  static constexpr char kClassName[] = "RecordingConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingConnection, StubRemoteConnection>(this, name); }

  void setCursorAt(ZIntPoint point) { m_cursorPosition = point; }

  std::vector<PointerCall> calls;

  int32_t sendPointerEvent(uint32_t mask, int64_t x, int64_t y, bool isClick) override {
    calls.push_back({isClick ? "click" : "pointer", mask, x, y});
    return 0;
  }
  int32_t sendScroll(int64_t x, int64_t y, int32_t flags, float dx, float dy) override {
    calls.push_back({"scroll", flags, x, y, dx, dy});
    return 0;
  }
  int32_t movePointerToEdge(int32_t edge) override {
    calls.push_back({"edge", edge});
    return 0;
  }
  int32_t setRemoteScale(double scale) override {
    calls.push_back({"scale", 0, 0, 0, scale});
    return 0;
  }
};

// A connection with the pen interface; whether the peer takes tablet
// messages is the test's choice.
class TabletConnection final : public RecordingConnection, public MCYTabletEvents {
 public:
  static constexpr char kClassName[] = "TabletConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<TabletConnection, RecordingConnection, MCYTabletEvents>(this, name);
  }

  struct Record {
    bool isProximity = false;
    CYTabletProximity proximity;
    CYTabletPoint point;
  };
  bool supported = true;
  std::vector<Record> records;

  bool isTabletSupported() override { return supported; }
  int32_t sendTabletPoint(const CYTabletPoint& point) override {
    records.push_back({false, {}, point});
    return 0;
  }
  int32_t sendTabletProximity(const CYTabletProximity& proximity) override {
    records.push_back({true, proximity, {}});
    return 0;
  }
};

// The SDK's mouse and manager; the last manager made is the test's.
class FakeMouse final : public ZObject, public MCYBluetoothMouse {
 public:
  static constexpr char kClassName[] = "FakeMouse";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeMouse, ZObject, MCYBluetoothMouse>(this, name); }
  void setDelegate(MCYBluetoothMouseDelegate* delegate) override { this->delegate = delegate; }
  MCYBluetoothMouseDelegate* delegate = nullptr;
};

class FakeMouseManager final : public ZObject, public MCYBluetoothMouseManager {
 public:
  static constexpr char kClassName[] = "FakeMouseManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<FakeMouseManager, ZObject, MCYBluetoothMouseManager>(this, name);
  }
  FakeMouseManager() { last() = this; }
  ~FakeMouseManager() override {
    if (last() == this) last() = nullptr;
  }
  static FakeMouseManager*& last() {
    static FakeMouseManager* manager = nullptr;
    return manager;
  }

  void setDelegate(MCYBluetoothMouseManagerDelegate* delegate) override { this->delegate = delegate; }
  int32_t state() override { return currentState; }
  void startDiscovery(int32_t argument) override { discoveries.push_back(argument); }
  void stopDiscovery() override { ++stops; }
  void connect(MCYBluetoothMouse* mouse) override { connected.push_back(mouse); }

  MCYBluetoothMouseManagerDelegate* delegate = nullptr;
  int32_t currentState = 0;
  std::vector<int32_t> discoveries;
  int stops = 0;
  std::vector<MCYBluetoothMouse*> connected;
};

// The viewer over a recording connection, on screen.
class PointerTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void show(RecordingConnection* connection);

  CYViewerRendererMetalView* view() const { return m_viewer->rendererView(); }
  CYGLRenderer* renderer() const;
  // Lets the renderer draw, which commits what the viewer changed.
  void frames() { m_driver.advance(0.05); }
  std::string tooltip() const;
  bool tooltipShown() const;

  UIDriver m_driver{UIHostSettings::pad()};
  ZSmartPtr<RecordingConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  ZSmartPtr<CYViewer> m_viewer;
};

}  // namespace viewerpointer_test
