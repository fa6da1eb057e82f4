// The viewer screen over a test connection: the overlays its events drive,
// tooltips and the bell, the connection-info timer, the thumbnail and the
// share sheet, stop with and without the keyboard, and teardown.

#include <filesystem>
#include <thread>

#include "app/viewer-scene/CYGLConnectionInfoPanel.h"
#include "app/viewer-scene/CYGLCursor.h"
#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLReconnectScreen.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "app/viewer-scene/CYGLSpinner.h"
#include "graphics/ZGLTextLabel.h"
#include "graphics2d/ZImageDecoder.h"
#include "platform/UIKit/UIActivityViewController.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIImage.h"
#include "platform/UIKit/UIKeyboard.h"
#include "tests/viewer/ViewerTestSupport.h"

namespace viewer_test {
namespace {

std::string text(const ZString* string) { return string ? zUTF8(string) : "(null)"; }

class ViewerScreenTest : public ViewerTest {
 protected:
  CYGLRenderer* renderer() const { return m_viewer->rendererView()->renderer().get(); }
  CYGLReconnectScreen* reconnect() const { return renderer()->reconnectScreen(); }
  // Fires from a session's thread, as a connection does; the viewer hears it
  // on the main loop, and the next frames show what it set.
  template <class Fire>
  void fire(Fire fire) {
    std::thread(fire).join();
    frames();
  }
  void frames() { m_driver.advance(0.05); }
};

TEST_F(ViewerScreenTest, ReconnectShowsTheReasonOrReconnectingAndTheReturnHidesItAndMarksActivity) {
  m_info->setClock(m_driver.clock());
  show();
  for (const char* reason : {static_cast<const char*>(nullptr), "Network is down"}) {
    SCOPED_TRACE(reason ? reason : "no reason");
    fire([&] { m_connection->willReconnect().fire(m_connection.get(), reason ? zString(reason).get() : nullptr); });
    EXPECT_TRUE(m_viewer->isReconnecting());
    EXPECT_TRUE(reconnect()->visibleCommitted());
    EXPECT_EQ(text(reconnect()->label()->text()), reason ? reason : "Reconnecting...");
    EXPECT_TRUE(reconnect()->spinner()->visibleCommitted()) << "the spinner turns while reconnecting";
    EXPECT_FALSE(m_viewer->bottomPanel()->buttonWithTag(zString("escape").get())->isEnabled()) << "the keys are off";
    EXPECT_TRUE(m_viewer->bottomPanel()->buttonWithTag(zString("settings").get())->isEnabled())
        << "the settings stay at hand";

    fire([&] { m_connection->didReconnect().fire(m_connection.get()); });
    EXPECT_FALSE(m_viewer->isReconnecting());
    EXPECT_FALSE(reconnect()->visibleCommitted());
    EXPECT_TRUE(m_viewer->bottomPanel()->buttonWithTag(zString("escape").get())->isEnabled());
  }
  // The first return started the session's clock.
  m_driver.clock()->advance(65);
  EXPECT_EQ(text(m_info->infoText().get()).rfind("Duration: 01:05", 0), 0u) << text(m_info->infoText().get());
}

TEST_F(ViewerScreenTest, DisplaySleepShowsThePictureWithoutTextOrSpinnerAndWakingHidesIt) {
  show();
  fire([&] { m_connection->displaySleepStateChanged().fire(m_connection.get(), true); });
  EXPECT_TRUE(reconnect()->visibleCommitted());
  EXPECT_EQ(text(reconnect()->label()->text()), "");
  EXPECT_FALSE(reconnect()->spinner()->visibleCommitted());
  fire([&] { m_connection->displaySleepStateChanged().fire(m_connection.get(), false); });
  EXPECT_FALSE(reconnect()->visibleCommitted());
}

TEST_F(ViewerScreenTest, TheScreenLockStateIsKept) {
  show();
  fire([&] { m_connection->screenLockStateChanged().fire(m_connection.get(), true); });
  EXPECT_TRUE(m_viewer->isAppleScreenLocked());
  fire([&] { m_connection->screenLockStateChanged().fire(m_connection.get(), false); });
  EXPECT_FALSE(m_viewer->isAppleScreenLocked());
}

TEST_F(ViewerScreenTest, AHiddenLocalCursorMovesButShowsNoBitmap) {
  const ZSmartPtr<ZBitmapGeneric> arrow = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(arrow->resize(12, 12), 0);
  struct Case {
    const char* name;
    bool hideLocalCursor;
    ZIntSize bitmap;
  };
  const Case cases[] = {{"shown", false, {12, 12}}, {"hidden by the settings", true, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A viewer cleans its renderer as it goes, so each has a connection of
    // its own.
    m_connection = zNew<TestConnection>();
    m_info = CYRemoteConnectionInfo::create(m_connection.get());
    m_connection->record()->setHideLocalCursor(c.hideLocalCursor);
    show();
    renderer()->setDesktopRect({0, 0, 800, 600});
    m_connection->setCursor(arrow.get(), {1, 1}, {40, 30});
    fire([&] { m_connection->didUpdateCursorBitmap().fire(m_connection.get(), arrow.get(), ZIntPoint{1, 1}, 1.0); });
    EXPECT_EQ(m_viewer->isCursorHidden(), c.hideLocalCursor);
    EXPECT_EQ(renderer()->cursor()->bitmapPixelSize(), c.bitmap);
    EXPECT_EQ(renderer()->cursorPosition(), (ZIntPoint{40, 30})) << "the position moves in every case";
  }
}

TEST_F(ViewerScreenTest, AnUnknownCursorPositionMovesNothing) {
  // In touch mode the renderer's cursor is the one the viewer sets (in
  // touchpad mode it is the touchpad's pointer).
  CYAppSettings::appSettings()->setIsTouchpadMode(false);
  show();
  CYAppSettings::appSettings()->setIsTouchpadMode(true);
  renderer()->setDesktopRect({0, 0, 800, 600});
  renderer()->setCursorPosition(100, 80, false);
  m_connection->setCursor(nullptr, {0, 0}, {-1, -1});
  m_viewer->updateCursorState();
  EXPECT_EQ(renderer()->cursorPosition(), (ZIntPoint{100, 80}));
  fire([&] { m_connection->cursorStateChanged().fire(m_connection.get(), false); });
  EXPECT_TRUE(m_viewer->isCursorHidden()) << "the server hid its cursor";
  EXPECT_EQ(renderer()->cursor()->bitmapPixelSize(), (ZIntSize{0, 0}));
}

TEST_F(ViewerScreenTest, TheDockPicturesFollowTheHostOS) {
  struct Case {
    const char* hostOS;
    std::array<std::string, 4> names;
  };
  const Case cases[] = {
      {"linux", {"dock_linux_left.png", "dock_linux_right.png", "dock_linux_down.png", "dock_linux_up.png"}},
      {"macosx", {"dock_mac_left.png", "dock_mac_right.png", "dock_mac_down.png", "dock_mac_toolbar.png"}},
      {"", {"dock_win_left.png", "dock_win_right.png", "dock_win_down.png", "dock_win_up.png"}},
      {"beos", {"dock_win_left.png", "dock_win_right.png", "dock_win_down.png", "dock_win_up.png"}},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostOS);
    m_connection->record()->setObjectForKey(zString(c.hostOS).get(), zString("hostOS").get());
    fire([&] { m_connection->settingsChanged().fire(m_connection.get()); });
    EXPECT_EQ(m_viewer->dockImageNames(), c.names);
  }
}

TEST_F(ViewerScreenTest, TheConnectionInfoTogglesTwiceAndALateTickDoesNothing) {
  show();
  CYGLConnectionInfoPanel* panel = renderer()->connectionInfoPanel();
  m_viewer->toggleConnInfo();
  EXPECT_TRUE(m_viewer->isConnInfoShown());
  m_driver.advance(1.1);
  EXPECT_GT(panel->alpha(), 0.0f);
  m_viewer->toggleConnInfo();
  EXPECT_FALSE(m_viewer->isConnInfoShown());
  m_driver.advance(0.5);
  m_viewer->updateConnectionInfo();
  m_driver.advance(2);
  EXPECT_FALSE(panel->visibleCommitted()) << "hidden, and no tick shows it again";
}

TEST_F(ViewerScreenTest, TheBellPlaysItsSoundAndShowsTheTooltip) {
  show();
  ASSERT_NE(m_viewer->bellSoundID(), 0u);
  fire([&] { m_connection->didReceiveBell().fire(m_connection.get()); });
  EXPECT_EQ(uisystemsound::playedSounds(), std::vector<uint32_t>{m_viewer->bellSoundID()});
  CYGLNotifier* tooltip = renderer()->tooltip();
  EXPECT_EQ(text(tooltip->textLabel()->text()), "Bell");
  EXPECT_TRUE(tooltip->visibleCommitted());
  EXPECT_TRUE(tooltip->backgroundImage()) << "tooltip_bg.png";
}

TEST_F(ViewerScreenTest, WithoutTheSoundFileTheBellIsSilentButStillShown) {
  std::filesystem::remove(m_resources + "/Bell.aiff");
  show();
  EXPECT_EQ(m_viewer->bellSoundID(), 0u);
  fire([&] { m_connection->didReceiveBell().fire(m_connection.get()); });
  EXPECT_TRUE(uisystemsound::playedSounds().empty());
  EXPECT_EQ(text(renderer()->tooltip()->textLabel()->text()), "Bell");
}

TEST_F(ViewerScreenTest, TheThumbnailIsAPNGThatDecodesAndTheScreenshotIsShared) {
  show();
  renderer()->setDesktopRect({0, 0, 800, 600});
  frames();
  const ZSmartPtr<ZData> png = m_viewer->generateThumbnail({500, 500});
  ASSERT_TRUE(png);
  const ZSmartPtr<ZBitmapGeneric> decoded = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  ASSERT_EQ(ZImageDecoder::decode(png.get(), decoded.get()), 0);
  EXPECT_EQ(decoded->size(), (ZIntSize{500, 375})) << "fitted, in proportion";

  m_viewer->takeScreenshot();
  m_driver.pump();
  auto* share = zCastBorrowed<UIActivityViewController>(m_viewer->presentedViewController());
  ASSERT_TRUE(share);
  ASSERT_EQ(share->activityItems().size(), 1u);
  EXPECT_TRUE(zCastBorrowed<UIImage>(share->activityItems()[0].get()));
  EXPECT_EQ(share->popoverSourceView().get(), m_viewer->bottomPanel()) << "anchored on the panel of a tablet";
}

TEST_F(ViewerScreenTest, WithoutADesktopThereIsNoThumbnailAndNoSheet) {
  show();
  EXPECT_FALSE(m_viewer->generateThumbnail({500, 500}));
  m_viewer->takeScreenshot();
  m_driver.pump();
  EXPECT_FALSE(m_viewer->presentedViewController());
}

TEST_F(ViewerScreenTest, StopCompletesAtOnceWithTheKeyboardDownAndAfterItHidesWhenUp) {
  show();
  int completions = 0;
  m_viewer->stop([&] { ++completions; });
  EXPECT_EQ(completions, 1);

  m_viewer = nullptr;
  m_connection = zNew<TestConnection>();
  m_info = CYRemoteConnectionInfo::create(m_connection.get());
  show();
  ASSERT_TRUE(m_viewer->textField()->becomeFirstResponder());
  m_viewer->toggleConnInfo();
  m_viewer->stop([&] { ++completions; });
  EXPECT_FALSE(m_viewer->isConnInfoShown()) << "the timers stop at once";
  EXPECT_EQ(completions, 1) << "waits for the keyboard";
  uikeyboard::hide({0, 768, 1024, 300});
  EXPECT_EQ(completions, 2);
  uikeyboard::hide({0, 768, 1024, 300});
  EXPECT_EQ(completions, 2) << "once only";
}

TEST_F(ViewerScreenTest, TheViewerOnScreenIsTheCurrentOneAndKeepsTheDisplayAwake) {
  CYAppSettings::appSettings()->setIsViewerDisplayAlwaysOn(true);
  show();
  EXPECT_EQ(CYViewer::currentViewer().get(), m_viewer.get());
  // The one the application object hands hardware keys and the wheel to.
  EXPECT_EQ(CYCurrentViewer::current().get(), static_cast<MCYPhysicalKeyboardDelegate*>(m_viewer.get()));
  EXPECT_TRUE(UIApplication::sharedApplication()->isIdleTimerDisabled());
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  EXPECT_FALSE(CYViewer::currentViewer());
  EXPECT_FALSE(CYCurrentViewer::current());
  EXPECT_FALSE(UIApplication::sharedApplication()->isIdleTimerDisabled());
}

TEST_F(ViewerScreenTest, PauseAndResumeStopAndRestartDrawing) {
  show();
  m_viewer->pauseRender();
  EXPECT_TRUE(m_viewer->isRenderPaused());
  EXPECT_TRUE(m_viewer->rendererView()->metalView()->isPaused());
  m_viewer->resumeRender();
  EXPECT_FALSE(m_viewer->isRenderPaused());
  EXPECT_FALSE(m_viewer->rendererView()->metalView()->isPaused());
}

TEST_F(ViewerScreenTest, APrinterJobIsDroppedWithoutAnything) {
  show();
  const ZSmartPtr<ZData> job = ZData::createWithBytes("%PDF", 4);
  ZNotificationCenter::defaultCenter()->postNotification(zString("kRDPPrinterJobData").get(), job.get(), nullptr);
  m_driver.pump();
  EXPECT_FALSE(m_viewer->presentedViewController());
}

}  // namespace
}  // namespace viewer_test
