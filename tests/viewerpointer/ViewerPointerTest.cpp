// The viewer's pointer input over a recording connection: clicks and their
// masks, the right/middle and touchpad modes with their tooltips, buttons
// and moves, gesture and hardware scrolling, the pencil as tablet records or
// a left drag, and a Bluetooth mouse through a stand-in SDK.

#include <cmath>

#include "app/viewer-scene/CYGLRenderer.h"
#include "foundation/ZArray.h"
#include "graphics/ZGLAnimatedSprite.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "tests/viewerpointer/PointerTestSupport.h"

namespace viewerpointer_test {
namespace {

using Calls = std::vector<PointerCall>;

PointerCall click(int64_t mask, int64_t x, int64_t y) { return {"click", mask, x, y}; }
PointerCall pointer(int64_t mask, int64_t x, int64_t y) { return {"pointer", mask, x, y}; }
PointerCall scroll(int64_t x, int64_t y, double dx, double dy) { return {"scroll", 0, x, y, dx, dy}; }

class ViewerPointerTest : public PointerTest {
 protected:
  void SetUp() override {
    PointerTest::SetUp();
    show(zNew<RecordingConnection>().get());
    // Long animations, so that one started is still playing when looked at.
    static const uint8_t pixels[4 * 4 * 4] = {};
    const ZSmartPtr<ZMutableArray> pictures = ZMutableArray::create();
    for (int i = 0; i < 300; ++i) {
      pictures->addObject(ZBitmapGeneric::createWithData(kZBitmapFormatRGBA32, 4, 4, 16, false, pixels, false).get());
    }
    renderer()->setLeftClickFrames(pictures.get());
    renderer()->setRightClickFrames(pictures.get());
    frames();
  }
  void stopAnimations() {
    renderer()->leftClickAnimation()->setPlaying(false);
    renderer()->rightClickAnimation()->setPlaying(false);
    frames();
  }
};

TEST_F(ViewerPointerTest, ATapClicksLeftAtThePointAndLeavesTheButtonsAlone) {
  m_viewer->rendererViewLeftClick(view(), {120, 45});
  EXPECT_EQ(m_connection->calls, (Calls{click(1, 120, 45), click(0, 120, 45)}));
  EXPECT_EQ(m_viewer->buttonState(), 0);
}

TEST_F(ViewerPointerTest, RightAndMiddleModesClickOnceThenReturnToNormal) {
  struct Case {
    int steps;
    int64_t mask;
    const char* tooltip;
  };
  for (const Case& c : {Case{1, 4, "Right click mode"}, Case{2, 2, "Middle click mode"}}) {
    m_connection->calls.clear();
    for (int i = 0; i < c.steps; ++i) m_viewer->rightMiddleClickItem();
    frames();
    EXPECT_EQ(tooltip(), c.tooltip);
    EXPECT_EQ(view()->rightMiddleMode(), c.steps);
    EXPECT_TRUE(m_viewer->isRightMiddleSelected());
    if (c.mask == 4) {
      m_viewer->rendererViewRightClick(view(), {7, 9}, true);
    } else {
      m_viewer->rendererViewMiddleClick(view(), {7, 9}, true);
    }
    EXPECT_EQ(m_connection->calls, (Calls{click(c.mask, 7, 9), click(0, 7, 9)})) << c.tooltip;
    EXPECT_EQ(m_viewer->rightMiddleMode(), 0) << c.tooltip;
    EXPECT_EQ(view()->rightMiddleMode(), 0) << c.tooltip;
    EXPECT_FALSE(m_viewer->isRightMiddleSelected());
  }
}

TEST_F(ViewerPointerTest, ARightClickNotFromTheModeKeepsTheMode) {
  m_viewer->rightMiddleClickItem();
  m_viewer->rendererViewRightClick(view(), {1, 1}, false);
  EXPECT_EQ(m_viewer->rightMiddleMode(), 1);
}

TEST_F(ViewerPointerTest, ThreeStepsReturnToNormalWithNoTooltipOnTheThird) {
  m_viewer->rightMiddleClickItem();
  m_viewer->rightMiddleClickItem();
  m_driver.advance(5);
  ASSERT_FALSE(tooltipShown()) << "the second step's tooltip has gone";
  m_viewer->rightMiddleClickItem();
  frames();
  EXPECT_EQ(m_viewer->rightMiddleMode(), 0);
  EXPECT_EQ(view()->rightMiddleMode(), 0);
  EXPECT_FALSE(tooltipShown());
}

TEST_F(ViewerPointerTest, TheTouchpadItemTogglesStoresAndTellsTheView) {
  ASSERT_TRUE(m_viewer->isTouchpadModePressed()) << "from the setting";
  ASSERT_TRUE(view()->touchpadMode());
  m_viewer->touchpadModeItem();
  frames();
  EXPECT_FALSE(view()->touchpadMode());
  EXPECT_FALSE(CYAppSettings::appSettings()->isTouchpadMode());
  EXPECT_EQ(tooltip(), "Touch Mode");
  m_viewer->touchpadModeItem();
  frames();
  EXPECT_TRUE(view()->touchpadMode());
  EXPECT_TRUE(CYAppSettings::appSettings()->isTouchpadMode());
  EXPECT_EQ(tooltip(), "Touchpad Mode");
  // A change of the setting elsewhere (the settings sheet announces it)
  // reaches the running viewer.
  CYAppSettings::appSettings()->setIsTouchpadMode(false);
  CYAppSettings::appSettings()->postSettingChanged(zString("kCYAppSettingTouchpadMode").get());
  frames();
  EXPECT_FALSE(m_viewer->isTouchpadModePressed());
  EXPECT_FALSE(view()->touchpadMode());
}

TEST_F(ViewerPointerTest, ButtonsKeepTheMaskAndMovesCarryIt) {
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonLeft, {10, 10}, true, false);
  m_viewer->rendererViewMoveCursor(view(), {20, 30});
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonRight, {20, 30}, true, false);
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonMiddle, {20, 30}, true, false);
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonLeft, {20, 30}, false, false);
  m_viewer->rendererViewMouseButton(view(), 7, {20, 30}, true, false);
  EXPECT_EQ(m_connection->calls,
            (Calls{click(1, 10, 10), pointer(1, 20, 30), click(5, 20, 30), click(7, 20, 30), click(6, 20, 30)}));
  EXPECT_EQ(m_viewer->buttonState(), 6);
}

TEST_F(ViewerPointerTest, ReleasingAButtonNotHeldKeepsItsBitClear) {
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonRight, {3, 4}, true, true);
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonLeft, {3, 4}, false, true);
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonLeft, {3, 4}, false, true);
  EXPECT_EQ(m_connection->calls, (Calls{click(4, 3, 4), click(4, 3, 4), click(4, 3, 4)}));
  EXPECT_EQ(m_viewer->buttonState(), 4);
}

TEST_F(ViewerPointerTest, APhysicalMouseShowsNoClickAnimationATouchDoes) {
  struct Case {
    int32_t button;
    bool physical;
    bool left;
    bool right;
  };
  for (const Case& c : {Case{kCYViewerButtonLeft, true, false, false}, Case{kCYViewerButtonRight, true, false, false},
                        Case{kCYViewerButtonLeft, false, true, false}, Case{kCYViewerButtonRight, false, false, true},
                        Case{kCYViewerButtonMiddle, false, false, false}}) {
    stopAnimations();
    m_viewer->rendererViewMouseButton(view(), c.button, {50, 50}, true, c.physical);
    m_viewer->rendererViewMouseButton(view(), c.button, {50, 50}, false, c.physical);
    frames();
    EXPECT_EQ(renderer()->leftClickAnimation()->playing(), c.left) << c.button << " physical " << c.physical;
    EXPECT_EQ(renderer()->rightClickAnimation()->playing(), c.right) << c.button << " physical " << c.physical;
  }
  // Taps animate too, unless click visualisation is off.
  stopAnimations();
  m_viewer->rendererViewLeftClick(view(), {5, 5});
  frames();
  EXPECT_TRUE(renderer()->leftClickAnimation()->playing());
  stopAnimations();
  m_viewer->setVisualizingClicks(false);
  m_viewer->rendererViewRightClick(view(), {5, 5}, false);
  m_viewer->rendererViewMouseButton(view(), kCYViewerButtonLeft, {5, 5}, true, false);
  frames();
  EXPECT_FALSE(renderer()->rightClickAnimation()->playing());
  EXPECT_FALSE(renderer()->leftClickAnimation()->playing());
}

TEST_F(ViewerPointerTest, GestureScrollsGoOutByDirectionAtTheirPoint) {
  m_viewer->rendererViewScrollUp(view(), {1, 2}, 3);
  m_viewer->rendererViewScrollDown(view(), {1, 2}, 4);
  m_viewer->rendererViewScrollLeft(view(), {1, 2}, 5);
  m_viewer->rendererViewScrollRight(view(), {1, 2}, 6);
  EXPECT_EQ(m_connection->calls,
            (Calls{scroll(1, 2, 0, 3), scroll(1, 2, 0, -4), scroll(1, 2, 5, 0), scroll(1, 2, -6, 0)}));
}

TEST_F(ViewerPointerTest, TheHardwareWheelScalesByTheSettingAndFollowsInversion) {
  struct Case {
    double delta;
    double sensitivity;
    bool inverted;
    double sent;
  };
  m_connection->setCursorAt({33, 44});
  for (const Case& c : {Case{3, 1, false, 3}, Case{3, 2.5, false, 7}, Case{-4, 1, true, 4}, Case{0.9, 1, false, 0},
                        Case{-2.9, 1, false, -2}}) {
    m_connection->calls.clear();
    CYAppSettings::appSettings()->setMouseScrollSensitivity(c.sensitivity);
    CYAppSettings::appSettings()->setIsViewerScrollInverted(c.inverted);
    frames();
    m_viewer->didReceiveScrollEvent({c.delta, 99}, {100, 100});
    EXPECT_EQ(m_connection->calls, (Calls{scroll(33, 44, 0, c.sent)})) << c.delta << " × " << c.sensitivity;
  }
}

TEST_F(ViewerPointerTest, DockZoomAndEdgeGoToTheConnection) {
  m_viewer->rendererViewDockBounce(view(), 3);
  m_viewer->rendererViewScaleChange(view(), 1.5);
  EXPECT_EQ(m_connection->calls, (Calls{{"edge", 3}, {"scale", 0, 0, 0, 1.5}}));
}

TEST_F(ViewerPointerTest, APencilWithoutTabletSupportIsALeftDragEndingInARelease) {
  m_viewer->rightMiddleClickItem();
  m_viewer->rendererViewPenEvent(view(), 0, {10, 10}, 0.5, 1, 0);
  m_viewer->rendererViewPenEvent(view(), 1, {15, 12}, 0.5, 1, 0);
  m_viewer->rendererViewPenEvent(view(), 2, {18, 14}, 0, 1, 0);
  EXPECT_EQ(m_connection->calls, (Calls{pointer(1, 10, 10), pointer(1, 15, 12), pointer(0, 18, 14)}));
  EXPECT_EQ(m_viewer->buttonState(), 0);
  EXPECT_EQ(m_viewer->rightMiddleMode(), 0) << "the stroke's end resets the mode";
}

class TabletPointerTest : public PointerTest {
 protected:
  void SetUp() override {
    PointerTest::SetUp();
    // In touch mode the renderer's cursor is where the pencil put it.
    CYAppSettings::appSettings()->setIsTouchpadMode(false);
    m_tablet = zNew<TabletConnection>();
    show(m_tablet.get());
  }
  ZSmartPtr<TabletConnection> m_tablet;
};

TEST_F(TabletPointerTest, AStrokeIsProximityInPointsThenProximityOut) {
  const double altitude = 0.7;
  const double azimuth = 2.1;
  m_viewer->rendererViewPenEvent(view(), 0, {10, 20}, 0.25, altitude, azimuth);
  m_viewer->rendererViewPenEvent(view(), 1, {11, 21}, 0.5, altitude, azimuth);
  m_viewer->rendererViewPenEvent(view(), 2, {12, 22}, 0.0, altitude, azimuth);
  EXPECT_TRUE(m_tablet->calls.empty()) << "no mouse emulation";
  const auto& records = m_tablet->records;
  ASSERT_EQ(records.size(), 5u);
  ASSERT_TRUE(records[0].isProximity);
  EXPECT_EQ(records[0].proximity.entering, 1);
  EXPECT_EQ(records[0].proximity.flags, 0x80u);
  EXPECT_EQ(records[0].proximity.unnamed, 1);
  EXPECT_EQ(records[0].proximity.reserved, 0u);
  EXPECT_EQ(records[0].proximity.x, 10);
  EXPECT_EQ(records[0].proximity.y, 20);
  const double pressures[] = {0.25, 0.5, 0.0};
  const uint8_t touching[] = {1, 1, 0};
  for (int i = 0; i < 3; ++i) {
    const CYTabletPoint& point = records[static_cast<size_t>(i) + 1].point;
    ASSERT_FALSE(records[static_cast<size_t>(i) + 1].isProximity) << i;
    EXPECT_EQ(point.flags, 0x9Cu);
    EXPECT_EQ(point.unnamed, 1);
    EXPECT_EQ(point.reserved, 0u);
    EXPECT_EQ(point.touching, touching[i]) << i;
    EXPECT_EQ(point.touchingAgain, touching[i]) << i;
    EXPECT_EQ(point.x, 10 + i);
    EXPECT_EQ(point.y, 20 + i);
    EXPECT_DOUBLE_EQ(point.pressure, pressures[i]);
    EXPECT_NEAR(point.tiltX, 0.7648421873 * -0.5048461046, 1e-9);
    EXPECT_NEAR(point.tiltY, -0.7648421873 * 0.8632093666, 1e-9);
  }
  EXPECT_EQ(records[1].point.time, records[0].proximity.time) << "one time for one call's records";
  ASSERT_TRUE(records[4].isProximity);
  EXPECT_EQ(records[4].proximity.entering, 0);
  EXPECT_EQ(records[4].proximity.time, records[3].point.time);
  EXPECT_EQ(renderer()->cursorPosition(), (ZIntPoint{12, 22}));
}

TEST_F(TabletPointerTest, ABrokenStrokeEndsTouchingZeroWithNoProximityOut) {
  m_viewer->rendererViewPenEvent(view(), 0, {10, 20}, 0.3, 1, 0);
  m_viewer->rendererViewPenEvent(view(), 1, {11, 21}, 0.3, 1, 0);
  m_viewer->rendererViewPenEvent(view(), 4, {12, 22}, 0.3, 1, 0);
  const auto& records = m_tablet->records;
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FALSE(records.back().isProximity);
  EXPECT_EQ(records.back().point.touching, 0);
  EXPECT_EQ(records.back().point.touchingAgain, 0);
}

TEST_F(TabletPointerTest, APeerThatRefusesTabletsGetsAMouseDrag) {
  m_tablet->supported = false;
  m_viewer->rendererViewPenEvent(view(), 0, {10, 20}, 0.3, 1, 0);
  m_viewer->rendererViewPenEvent(view(), 2, {10, 20}, 0.3, 1, 0);
  EXPECT_TRUE(m_tablet->records.empty());
  EXPECT_EQ(m_tablet->calls, (Calls{pointer(1, 10, 20), pointer(0, 10, 20)}));
}

class BluetoothMouseTest : public ViewerPointerTest {
 protected:
  void SetUp() override {
    ViewerPointerTest::SetUp();
    m_manager = FakeMouseManager::last();
    ASSERT_TRUE(m_manager);
    ASSERT_EQ(m_manager->delegate, m_viewer.get());
    m_mouse = zNew<FakeMouse>();
  }
  void connectMouse() {
    m_manager->currentState = MCYBluetoothMouseManager::kStateReady;
    m_manager->delegate->bluetoothManagerStateChanged(m_manager);
    m_manager->delegate->bluetoothManagerDiscovered(m_manager, m_mouse.get());
    m_manager->delegate->bluetoothManagerConnected(m_manager, m_mouse.get());
    frames();
  }
  FakeMouseManager* m_manager = nullptr;
  ZSmartPtr<FakeMouse> m_mouse;
};

TEST_F(BluetoothMouseTest, DiscoveryRunsOnlyInTheReadyStateAndConnectsTheMouseFound) {
  m_manager->currentState = 2;
  m_manager->delegate->bluetoothManagerStateChanged(m_manager);
  EXPECT_TRUE(m_manager->discoveries.empty());
  connectMouse();
  EXPECT_EQ(m_manager->discoveries, std::vector<int32_t>{3});
  EXPECT_EQ(m_manager->connected, std::vector<MCYBluetoothMouse*>{m_mouse.get()});
  EXPECT_GE(m_manager->stops, 1);
  EXPECT_EQ(m_viewer->mouse(), m_mouse.get());
  EXPECT_EQ(m_mouse->delegate, m_viewer.get());
  EXPECT_EQ(tooltip(), "Mouse connected");
  m_manager->delegate->bluetoothManagerLost(m_manager, m_mouse.get());
  frames();
  EXPECT_EQ(m_viewer->mouse(), nullptr);
  EXPECT_EQ(m_mouse->delegate, nullptr);
  EXPECT_EQ(tooltip(), "Mouse disconnected");
  EXPECT_EQ(m_manager->discoveries, (std::vector<int32_t>{3, 3})) << "discovery starts again";
  m_manager->delegate->bluetoothManagerFailedToConnect(m_manager, m_mouse.get());
  EXPECT_EQ(m_manager->discoveries.size(), 3u);
}

TEST_F(BluetoothMouseTest, TheWheelSendsTenUnitsAStep) {
  connectMouse();
  m_connection->setCursorAt({40, 50});
  m_mouse->delegate->bluetoothMouseWheel(m_mouse.get(), 1);
  CYAppSettings::appSettings()->setIsViewerScrollInverted(true);
  frames();
  m_mouse->delegate->bluetoothMouseWheel(m_mouse.get(), 1);
  CYAppSettings::appSettings()->setMouseScrollSensitivity(0.25);
  m_mouse->delegate->bluetoothMouseWheel(m_mouse.get(), -3);
  EXPECT_EQ(m_connection->calls, (Calls{scroll(40, 50, 0, 10), scroll(40, 50, 0, -10), scroll(40, 50, 0, 7)}));
}

TEST_F(BluetoothMouseTest, MovesAndButtonsGoFromTheCursorWithoutAnimation) {
  m_viewer->touchpadModeItem();  // touch mode: the renderer's cursor is the one set
  connectMouse();
  CYAppSettings::appSettings()->setMouseSensitivity(1.5);
  m_connection->setCursorAt({100, 100});
  m_mouse->delegate->bluetoothMouseMoved(m_mouse.get(), 3, -5);
  EXPECT_EQ(renderer()->cursorPosition(), (ZIntPoint{104, 92}));
  stopAnimations();
  m_mouse->delegate->bluetoothMouseButton(m_mouse.get(), 0, true);
  m_mouse->delegate->bluetoothMouseButton(m_mouse.get(), 9, true);
  m_mouse->delegate->bluetoothMouseButton(m_mouse.get(), 0, false);
  frames();
  EXPECT_FALSE(renderer()->leftClickAnimation()->playing());
  EXPECT_EQ(m_connection->calls, (Calls{pointer(0, 104, 92), click(1, 100, 100), click(0, 100, 100)}));
}

TEST_F(BluetoothMouseTest, TheTouchSurfaceZoomsWithinTheRenderersBounds) {
  connectMouse();
  const double start = renderer()->zoomScale();
  m_mouse->delegate->bluetoothMouseTouchBegan(m_mouse.get(), {10, 100});
  m_mouse->delegate->bluetoothMouseTouchMoved(m_mouse.get(), {10, 600});
  const double expected = std::clamp(start - 0.1, renderer()->minZoomScale(), renderer()->maxZoomScale());
  EXPECT_NEAR(renderer()->zoomScale(), expected, 1e-3);
  m_mouse->delegate->bluetoothMouseTouchMoved(m_mouse.get(), {10, 1e6});
  EXPECT_NEAR(renderer()->zoomScale(), renderer()->minZoomScale(), 1e-3);
  m_mouse->delegate->bluetoothMouseTouchMoved(m_mouse.get(), {10, -1e6});
  EXPECT_NEAR(renderer()->zoomScale(), renderer()->maxZoomScale(), 1e-3);
}

TEST_F(BluetoothMouseTest, StoppingDetachesTheMouseAndStopsDiscovery) {
  connectMouse();
  const int stops = m_manager->stops;
  m_viewer->stop(nullptr);
  EXPECT_EQ(m_mouse->delegate, nullptr);
  EXPECT_EQ(m_manager->delegate, nullptr);
  EXPECT_GT(m_manager->stops, stops);
}

}  // namespace
}  // namespace viewerpointer_test
