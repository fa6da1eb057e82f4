#pragma once
// The viewer in the headless host: a connection that scripts nothing but
// records what the viewer asks of it, over the registry's renderer, and a
// resources folder with the viewer's sounds and pictures made by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/connection/CYAppleDrag.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/MCYViewResize.h"
#include "app/vnc/MCYAppleRFBFeatures.h"
#include "app/vnc/MCYScreenLocking.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageEncoder.h"
#include "platform/UIKit/UISafeArea.h"
#include "platform/UIKit/UISystemSound.h"
#include "tests/support/StubRemoteConnection.h"
#include "tests/support/UIDriver.h"

namespace viewer_test {

// The files of one folder as the viewer's resources.
class ResourceFolder final : public ZResourceLoader {
 public:
  explicit ResourceFolder(std::string folder) : m_folder(std::move(folder)) {}
  ZSmartPtr<ZString> pathForResource(const ZString* name) override;

 private:
  std::string m_folder;
};

// A big-endian AIFF of 16-bit mono samples at 22,050 Hz.
std::string aiffFile(uint32_t frames);

class TestConnection final : public StubRemoteConnection,
                             public MCYViewResize,
                             public MCYAppleRFBFeatures,
                             public MCYScreenLocking {
 public:
  static constexpr char kClassName[] = "TestConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<TestConnection, StubRemoteConnection, MCYViewResize, MCYAppleRFBFeatures, MCYScreenLocking>(this,
                                                                                                                  name);
  }

  void setCursor(ZBitmap* bitmap, ZIntPoint hotSpot, ZIntPoint position) {
    m_cursorBitmap.reset(bitmap);
    m_cursorHotspot = hotSpot;
    m_cursorPosition = position;
  }

  std::vector<std::pair<int64_t, int64_t>> resizes;

  // --- Its interfaces
  void viewDidResize(int64_t width, int64_t height) override { resizes.emplace_back(width, height); }
  ZSmartPtr<CYAppleDrag> dragObject() override { return nullptr; }
  int32_t dragStart() override { return 0; }
  int32_t dragEnd() override { return 0; }
  bool supportsScreenLocking() override { return true; }
  bool isLockStateKnown() override { return true; }
  int32_t setScreenLocked(bool, ZString*) override { return 0; }
  bool isScreenLocked() override { return false; }
};

// The viewer over a test connection, on screen in the headless host.
class ViewerTest : public testing::Test {
 protected:
  explicit ViewerTest(const UIHostSettings& host = UIHostSettings::pad()) : m_driver(host) {}
  void SetUp() override;
  void TearDown() override;

  // Makes the viewer and puts it up.
  void show();

  UIDriver m_driver;
  std::string m_resources;
  ZSmartPtr<TestConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  ZSmartPtr<CYViewer> m_viewer;
};

}  // namespace viewer_test
