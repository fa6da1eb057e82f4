#pragma once
// The viewer with its panels in the headless host, over a connection that
// writes what the viewer asks of it into one log, in order, with the owner's
// stop request in the same log: the settings sheet's tests read the order
// of pausing, applying, resuming and stopping there. The panels draw the
// viewer's own artwork; the owner keeps a server list over the test's own
// folders and a fake keychain.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/connection/CYClipboard.h"
#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/connection/MCYClipboardOperations.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings-ui/CYSettingsController.h"
#include "app/viewer/CYViewer.h"
#include "app/viewer/CYViewerCheatNav.h"
#include "app/vnc/MCYScreenLocking.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIFormDriver.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/StubRemoteConnection.h"
#include "tests/support/UIDriver.h"
#include "tests/viewerpanels/ViewerPanelsSupport.h"

namespace viewer_sheet_test {

inline std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

class SheetConnection final : public StubRemoteConnection, public MCYScreenLocking, public MCYClipboardOperations {
 public:
  static constexpr char kClassName[] = "SheetConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<SheetConnection, StubRemoteConnection, MCYScreenLocking, MCYClipboardOperations>(this, name);
  }

  explicit SheetConnection(std::vector<std::string>* log) : m_log(log) {}

  bool observing = false;
  bool lockSupported = true;
  bool lockKnown = true;

  void pause() override { m_log->push_back("pause"); }
  int32_t resume() override {
    m_log->push_back("resume");
    return 0;
  }
  int32_t applySettings(RFBServerSettings*) override {
    m_log->push_back("apply");
    return 0;
  }
  bool isObserving() override { return observing; }
  int32_t sendNamedKey(ZString* name, ZString*) override {
    m_log->push_back("key " + text(name));
    return 0;
  }

  bool supportsScreenLocking() override { return lockSupported; }
  bool isLockStateKnown() override { return lockKnown; }
  int32_t setScreenLocked(bool locked, ZString* message) override {
    m_log->push_back(std::string(locked ? "lock" : "unlock") + (message ? " " + text(message) : ""));
    return 0;
  }
  bool isScreenLocked() override { return false; }

  ZSmartPtr<CYClipboard> remoteClipboard() override { return CYClipboard::create(); }
  int32_t syncClipboard(CYClipboard*) override { return 0; }
  int32_t setClipboard(CYClipboard*) override {
    m_log->push_back("send clipboard");
    return 0;
  }
  int32_t requestRemoteClipboard(CYClipboard* clipboard) override {
    m_log->push_back(clipboard ? "request clipboard of a type" : "request clipboard");
    return 0;
  }

 private:
  std::vector<std::string>* m_log;
};

// The flow above the viewer: it logs the stop request with whether the
// sheet was still up, and keeps the server list the sheet saves into.
class SheetOwner final : public UIObject, public MCYSessionScreenOwner {
 public:
  static constexpr char kClassName[] = "SheetOwner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<SheetOwner, UIObject, MCYSessionScreenOwner>(this, name); }

  SheetOwner(std::vector<std::string>* log, CYServerList* list) : m_log(log), m_list(list) {}

  void viewerRequestStop() override {
    m_log->push_back(viewer && viewer->presentedViewController() ? "stop with the sheet up" : "stop");
  }
  void tipsDidClose(bool) override {}
  CYServerList* sessionServerList() override { return m_list.get(); }

  CYViewer* viewer = nullptr;

 private:
  std::vector<std::string>* m_log;
  ZSmartPtr<CYServerList> m_list;
};

// A host of the idiom and size at scale 1, as the panels' own tests use.
using viewer_panels_test::host;

class ViewerSheetTest : public testing::Test {
 protected:
  explicit ViewerSheetTest(const UIHostSettings& settings = host(kUIUserInterfaceIdiomPad, 1024, 768));
  void SetUp() override;
  void TearDown() override;

  // Makes the viewer over the connection and puts it up.
  void show();
  // The sheet on screen, or null.
  CYViewerCheatNav* sheet() const;
  CYSettingsController* editor() const;
  // Opens the sheet with the panel's settings button.
  void openSheet();
  // The editor's row of that title.
  UIIndexPath rowTitled(const std::string& title);
  // The action rows the sheet shows, by their titles.
  std::vector<std::string> actionTitles();
  // A tap on the panel's button of that key.
  ::testing::AssertionResult tapButton(const char* key);
  // The stored computer the server list holds for the session, or null.
  ZSmartPtr<CYCommonSettings> storedComputer() const;

  UIDriver m_driver;
  std::string m_root;
  std::vector<std::string> m_log;
  ZSmartPtr<SheetConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<SheetOwner> m_owner;
  ZSmartPtr<CYViewer> m_viewer;
};

}  // namespace viewer_sheet_test
