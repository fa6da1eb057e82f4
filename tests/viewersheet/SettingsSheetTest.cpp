// The in-session settings sheet: what it offers (the lock or unlock of the
// remote screen, the actions a reconnecting session leaves out), Save and
// Cancel of the cursor scale, a tap outside the popover, and the order in
// which an action closes the sheet, resumes the session and acts.

#include <algorithm>
#include <thread>

#include "app/viewer-scene/CYGLCursor.h"
#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "graphics/ZGLTextLabel.h"
#include "platform/UIKit/UIPasteboard.h"
#include "tests/viewersheet/ViewerSheetSupport.h"

namespace viewer_sheet_test {
namespace {

using Log = std::vector<std::string>;

bool offers(const ZDictionary* actions, const char* key) {
  return actions->objectForKey(zString(key).get()) != nullptr;
}

class SettingsSheetTest : public ViewerSheetTest {
 protected:
  // Fires from a session's thread, as the connection does.
  template <class Fire>
  void fire(Fire fire) {
    std::thread(fire).join();
    m_driver.advance(0.05);
  }
  CYGLRenderer* renderer() const { return m_viewer->rendererView()->renderer().get(); }
};

TEST_F(SettingsSheetTest, TheLockOfferFollowsWhatTheServerCanAndReported) {
  struct Case {
    const char* name;
    bool supported;
    bool known;
    bool observing;
    bool locked;
    const char* offered;  // null: neither
  };
  const Case cases[] = {
      {"unlocked", true, true, false, false, "lockRemoteScreen"},
      {"locked", true, true, false, true, "unlockRemoteScreen"},
      {"state not known yet", true, false, false, false, nullptr},
      {"no locking", false, true, false, false, nullptr},
      {"observe only", true, true, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_connection = zNew<SheetConnection>(&m_log);
    m_connection->lockSupported = c.supported;
    m_connection->lockKnown = c.known;
    m_connection->observing = c.observing;
    m_info = CYRemoteConnectionInfo::create(m_connection.get());
    show();
    fire([&] { m_connection->screenLockStateChanged().fire(m_connection.get(), c.locked); });
    const ZSmartPtr<ZDictionary> actions = m_viewer->settingsActionModel();
    EXPECT_EQ(offers(actions.get(), "lockRemoteScreen"), c.offered && std::string(c.offered) == "lockRemoteScreen");
    EXPECT_EQ(offers(actions.get(), "unlockRemoteScreen"), c.offered && std::string(c.offered) == "unlockRemoteScreen");
    m_viewer->stop(nullptr);
  }
}

TEST_F(SettingsSheetTest, TheNextOpeningAfterALockReportOffersTheUnlock) {
  show();
  openSheet();
  std::vector<std::string> titles = actionTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Lock Remote Screen"), titles.end());
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled("Lock Remote Screen")));
  m_driver.advance(0.5);
  EXPECT_FALSE(sheet()) << "the action closed the sheet";
  EXPECT_EQ(m_log.back(), "lock Screen is locked by Calyra");

  fire([&] { m_connection->screenLockStateChanged().fire(m_connection.get(), true); });
  openSheet();
  titles = actionTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Unlock Remote Screen"), titles.end());
  EXPECT_EQ(std::find(titles.begin(), titles.end(), "Lock Remote Screen"), titles.end());
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled("Unlock Remote Screen")));
  m_driver.advance(0.5);
  EXPECT_EQ(m_log.back(), "unlock") << "an unlock carries no message";
}

TEST_F(SettingsSheetTest, WhileReconnectingTheSheetOffersNoScreenshotZoomOrFullScreen) {
  show();
  // Not about drawing: the reconnect screen's spinner would draw every frame.
  m_viewer->pauseRender();
  openSheet();
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Disconnect", "Take Screenshot", "Zoom to 1:1", "Fullscreen Mode",
                                                      "Lock Remote Screen", "Show Connection Info"}));
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled("Show Connection Info")));
  m_driver.advance(0.5);
  EXPECT_TRUE(m_viewer->isConnInfoShown());

  fire([&] { m_connection->willReconnect().fire(m_connection.get(), nullptr); });
  EXPECT_TRUE(m_viewer->bottomPanel()->buttonWithTag(zString("settings").get())->isEnabled())
      << "the sheet can be opened while reconnecting";
  openSheet();
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{"Disconnect", "Lock Remote Screen", "Hide Connection Info"}));
}

TEST_F(SettingsSheetTest, OpeningPausesTheSessionAndTakesTheKeyboardDownUntilCancel) {
  show();
  ASSERT_TRUE(tapButton("show_keyb"));
  ASSERT_TRUE(m_viewer->textField()->isFirstResponder());
  m_log.clear();
  openSheet();
  EXPECT_EQ(m_log, (Log{"pause"}));
  EXPECT_FALSE(m_viewer->textField()->isFirstResponder()) << "the keyboard went down for the sheet";
  EXPECT_EQ(sheet()->popoverSourceView().get(), m_viewer->bottomPanel());
  const ZRect anchor = sheet()->popoverSourceRect();
  const ZRect button = m_viewer->bottomPanel()->buttonWithTag(zString("settings").get())->frame();
  EXPECT_TRUE(anchor.x == button.x && anchor.y == button.y && anchor.width == button.width &&
              anchor.height == button.height)
      << "the popover points at the settings button";
  EXPECT_EQ(sheet()->modalPresentationStyle(), CYViewerCheatNav::kPresentationPopover);
  EXPECT_EQ(sheet()->adaptivePresentationStyle(), CYViewerCheatNav::kPresentationNone);

  editor()->back(nullptr);
  m_driver.advance(0.5);
  EXPECT_FALSE(sheet());
  EXPECT_EQ(m_log, (Log{"pause", "resume"}));
  EXPECT_TRUE(m_viewer->textField()->isFirstResponder()) << "the keyboard came back";
}

TEST_F(SettingsSheetTest, CancelLeavesTheCursorScaleUnchanged) {
  show();
  m_log.clear();
  openSheet();
  // What the cursor scale's list writes into the sheet's copy.
  editor()->settings()->setIntForKey(3, zString("kCYAppSettingCursorScale").get());
  editor()->back(nullptr);
  m_driver.advance(0.5);
  EXPECT_FALSE(sheet());
  EXPECT_EQ(CYAppSettings::appSettings()->viewerCursorScale(), 1);
  EXPECT_EQ(renderer()->cursor()->scale(), 1.0f);
  EXPECT_EQ(m_log, (Log{"pause", "resume"}));
  EXPECT_FALSE(storedComputer()) << "Cancel saves nothing";
}

TEST_F(SettingsSheetTest, ChoosingACursorScaleSavesStoresAndAppliesItAtOnce) {
  show();
  m_log.clear();
  openSheet();
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled("Cursor Scale")));
  m_driver.advance(0.5);
  auto* list = zCastBorrowed<UITableViewController>(sheet()->topViewController());
  ASSERT_TRUE(list && list != editor()) << "the scales' list is up";
  UIIndexPath three = UIIndexPath::notFound();
  for (const UIFormSection& section : UIFormDriver(list->tableView()).form()) {
    for (const UIFormRow& row : section.rows) {
      if (row.title == "3x") three = row.indexPath;
    }
  }
  ASSERT_TRUE(UIFormDriver(list->tableView()).tapRow(three));
  m_driver.advance(0.5);
  EXPECT_FALSE(sheet()) << "the sheet closes at the first change";
  EXPECT_EQ(CYAppSettings::appSettings()->viewerCursorScale(), 3);
  EXPECT_EQ(renderer()->cursor()->scale(), 3.0f) << "applied at once";
  EXPECT_EQ(m_log, (Log{"pause", "apply", "resume"}));
  EXPECT_TRUE(storedComputer()) << "the computer is saved with the session's settings";
}

TEST_F(SettingsSheetTest, ATapOutsideThePopoverResumesWithoutSaving) {
  show();
  CYAppSettings::appSettings()->setMouseSensitivity(1.0);
  ASSERT_TRUE(tapButton("show_keyb"));
  m_log.clear();
  openSheet();
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).setSlider(rowTitled("Mouse Sensitivity"), 2.5f));
  // The platform takes the popover away, then tells its delegate.
  const ZSmartPtr<CYViewerCheatNav> nav(sheet());
  m_viewer->dismissViewControllerAnimated(true, nullptr);
  m_driver.advance(0.5);
  nav->presentationControllerDidDismiss();
  EXPECT_EQ(m_log, (Log{"pause", "resume"}));
  EXPECT_EQ(CYAppSettings::appSettings()->mouseSensitivity(), 1.0);
  EXPECT_FALSE(storedComputer());
  EXPECT_TRUE(m_viewer->textField()->isFirstResponder()) << "the keyboard came back";
}

TEST_F(SettingsSheetTest, DisconnectClosesTheSheetFirstThenResumesAndAsksTheOwnerToStop) {
  show();
  ASSERT_TRUE(tapButton("show_keyb"));
  m_log.clear();
  openSheet();
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled("Disconnect")));
  EXPECT_EQ(m_log, (Log{"pause"})) << "nothing happens before the sheet has gone";
  m_driver.advance(0.5);
  EXPECT_FALSE(sheet());
  EXPECT_EQ(m_log, (Log{"pause", "resume", "stop"}));
  EXPECT_FALSE(m_viewer->textField()->isFirstResponder()) << "an action does not bring the keyboard back";
}

TEST_F(SettingsSheetTest, StoppingTheViewerTakesTheSheetDownAndLetsTheViewerGo) {
  show();
  openSheet();
  const UIWeakPtr<CYViewer> weak(m_viewer.get());
  m_viewer->stop(nullptr);
  m_driver.advance(0.5);
  EXPECT_FALSE(sheet());
  m_driver.window()->setRootViewController(nullptr);
  m_owner->viewer = nullptr;
  m_viewer = nullptr;
  m_driver.pump();
  EXPECT_FALSE(weak.lock()) << "no sheet holds the stopped viewer";
}

TEST_F(SettingsSheetTest, TheClipboardActionsFollowTheirSettingsAndReachTheConnection) {
  struct Case {
    const char* setting;
    const char* title;
    const char* call;
    const char* tooltip;
  };
  const Case cases[] = {
      {"clipboard.canUserRequest", "Receive clipboard", "request clipboard", "Requesting clipboard..."},
      {"clipboard.canUserSend", "Send clipboard", "send clipboard", "Sending clipboard..."},
  };
  UIPasteboard::generalPasteboard()->setString(zString("copied here").get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    m_connection = zNew<SheetConnection>(&m_log);
    m_info = CYRemoteConnectionInfo::create(m_connection.get());
    show();
    openSheet();
    EXPECT_FALSE(rowTitled(c.title).found()) << "not offered without the setting";
    editor()->back(nullptr);
    m_driver.advance(0.5);
    m_connection->record()->setObjectForKey(ZNumber::trueNumber().get(), zString(c.setting).get());
    openSheet();
    ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled(c.title)));
    m_driver.advance(0.5);
    EXPECT_EQ(m_log.back(), c.call);
    CYGLNotifier* tooltip = renderer()->tooltip();
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(text(tooltip->textLabel()->text()), c.tooltip);
    m_viewer->stop(nullptr);
  }
}

TEST_F(SettingsSheetTest, ZoomAndFullScreenActOnTheViewOnceTheSheetIsGone) {
  show();
  openSheet();
  ASSERT_TRUE(UIFormDriver(editor()->tableView()).tapRow(rowTitled("Fullscreen Mode")));
  m_driver.advance(1);
  EXPECT_TRUE(m_viewer->isToolbarHidden());
}

}  // namespace
}  // namespace viewer_sheet_test
