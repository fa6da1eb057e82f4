// The viewer's pointer input against a real Xvnc: the X server's own event
// log (a window of the X helper over the whole screen) shows the buttons,
// wheel steps and moves that taps, the right/middle mode, touchpad moves,
// gesture and hardware scrolling and the pencil make.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYServerConnection.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewerFlow.h"
#include "tests/support/XHelper.h"
#include "tests/support/XvncPeer.h"

namespace viewerpointer_test {
namespace {

using FlowDelegate = ViewerFlowDelegate;

// One button or motion event of the X server.
struct XEvent {
  std::string type;  // ButtonPress, ButtonRelease, Motion
  int button = 0;
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const XEvent&) const = default;
};
void PrintTo(const XEvent& event, std::ostream* out) {
  *out << event.type << " " << event.button << " at " << event.x << "," << event.y;
}

bool parse(const std::string& line, XEvent* event) {
  char type[32] = {};
  unsigned button = 0;
  int x = 0;
  int y = 0;
  if (std::sscanf(line.c_str(), "{\"type\":\"%31[A-Za-z]\",\"button\":%u,\"x\":%d,\"y\":%d", type, &button, &x, &y) ==
      4) {
    *event = {type, static_cast<int>(button), x, y};
    return true;
  }
  if (std::sscanf(line.c_str(), "{\"type\":\"Motion\",\"x\":%d,\"y\":%d", &x, &y) == 2) {
    *event = {"Motion", 0, x, y};
    return true;
  }
  return false;
}

class ViewerPointerXvncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    useViewerSessionSettings();
    CYAppSettings::appSettings()->setMouseScrollSensitivity(1.0);
    CYAppSettings::appSettings()->setIsViewerScrollInverted(false);
    XvncOptions options;
    options.width = 800;
    options.height = 600;
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
    ASSERT_TRUE(m_events.start(m_peer.displayName(), {"events"}));
    std::string line;
    ASSERT_TRUE(m_events.readLine(&line, 20)) << "the event window is up";
    ASSERT_NE(line.find("Ready"), std::string::npos) << line;
    m_delegate = zNew<FlowDelegate>();
    m_delegate->onScreen = [this](CYViewer* viewer) { m_driver.show(viewer); };
    m_server = startViewerSession(m_driver, m_delegate.get(), loopbackVNCRecord(m_peer.port()).get());
    ASSERT_EQ(m_delegate->last, CYServerConnection::kStateRunning);
  }
  void TearDown() override {
    m_events.stop();
    if (m_server) m_server->drop();
    m_server = nullptr;
    if (m_delegate && m_delegate->viewer) m_delegate->viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_driver.pump();
  }

  CYViewer* viewer() const { return m_delegate->viewer.get(); }
  CYViewerRendererMetalView* view() const { return viewer()->rendererView(); }
  // The desktop pixel under a point of the view, as a finger there gives it.
  ZIntPoint under(double x, double y) const { return view()->convertPointToLogical({x, y}); }

  // The X server's button events until `count` of
  // them have come, or the time is over.
  std::vector<XEvent> events(size_t count) {
    std::vector<XEvent> seen;
    std::string line;
    while (seen.size() < count && m_events.readLine(&line, 20)) {
      XEvent event;
      if (parse(line, &event) && event.type != "Motion") seen.push_back(event);
    }
    return seen;
  }

  // All events up to and with `last`; the server may merge motions, so a
  // test looks for the last one it caused.
  std::vector<XEvent> eventsUntil(const XEvent& last) {
    std::vector<XEvent> seen;
    std::string line;
    while ((seen.empty() || !(seen.back() == last)) && m_events.readLine(&line, 20)) {
      XEvent event;
      if (parse(line, &event)) seen.push_back(event);
    }
    return seen;
  }
  static std::vector<XEvent> buttons(const std::vector<XEvent>& all) {
    std::vector<XEvent> kept;
    for (const XEvent& event : all) {
      if (event.type != "Motion") kept.push_back(event);
    }
    return kept;
  }

  UIDriver m_driver;
  XvncPeer m_peer;
  xhelper_test::Process m_events;
  ZSmartPtr<FlowDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
};

using Events = std::vector<XEvent>;

TEST_F(ViewerPointerXvncTest, ATapPressesAndReleasesTheLeftButtonUnderTheFinger) {
  const ZIntPoint p = under(200, 150);
  ASSERT_GT(p.x, 0);
  viewer()->rendererViewLeftClick(view(), p);
  EXPECT_EQ(events(2), (Events{{"ButtonPress", 1, p.x, p.y}, {"ButtonRelease", 1, p.x, p.y}}));
}

TEST_F(ViewerPointerXvncTest, RightAndMiddleModesClickTheirButtonOnce) {
  const ZIntPoint p = under(300, 100);
  viewer()->rightMiddleClickItem();
  viewer()->rendererViewRightClick(view(), p, true);
  viewer()->rightMiddleClickItem();
  viewer()->rightMiddleClickItem();
  viewer()->rendererViewMiddleClick(view(), p, true);
  viewer()->rendererViewLeftClick(view(), p);
  EXPECT_EQ(events(6), (Events{{"ButtonPress", 3, p.x, p.y},
                               {"ButtonRelease", 3, p.x, p.y},
                               {"ButtonPress", 2, p.x, p.y},
                               {"ButtonRelease", 2, p.x, p.y},
                               {"ButtonPress", 1, p.x, p.y},
                               {"ButtonRelease", 1, p.x, p.y}}));
  EXPECT_EQ(viewer()->rightMiddleMode(), 0);
}

TEST_F(ViewerPointerXvncTest, TouchpadMovesGoToTheServerAndADragHoldsTheButton) {
  viewer()->touchpadModeItem();
  ASSERT_TRUE(view()->touchpadMode());
  viewer()->rendererViewMoveCursor(view(), {400, 300});
  viewer()->rendererViewMoveCursor(view(), {420, 310});
  EXPECT_EQ(buttons(eventsUntil({"Motion", 0, 420, 310})), Events{}) << "moves press nothing";
  viewer()->rendererViewMouseButton(view(), kCYViewerButtonLeft, {420, 310}, true, false);
  viewer()->rendererViewMoveCursor(view(), {430, 320});
  viewer()->rendererViewMouseButton(view(), kCYViewerButtonLeft, {430, 320}, false, false);
  const Events drag = eventsUntil({"ButtonRelease", 1, 430, 320});
  EXPECT_EQ(buttons(drag), (Events{{"ButtonPress", 1, 420, 310}, {"ButtonRelease", 1, 430, 320}}));
  EXPECT_NE(std::find(drag.begin(), drag.end(), XEvent{"Motion", 0, 430, 320}), drag.end()) << "dragged";
}

TEST_F(ViewerPointerXvncTest, GestureScrollsAreOneWheelStepPerTenUnitsAtTheBeginPoint) {
  const ZIntPoint p = under(250, 250);
  viewer()->rendererViewScrollUp(view(), p, 25);
  viewer()->rendererViewScrollDown(view(), p, 15);
  // 25 up: two steps of button 4, 5 left over; 15 down meets it: one step
  // of button 5.
  EXPECT_EQ(events(6), (Events{{"ButtonPress", 4, p.x, p.y},
                               {"ButtonRelease", 4, p.x, p.y},
                               {"ButtonPress", 4, p.x, p.y},
                               {"ButtonRelease", 4, p.x, p.y},
                               {"ButtonPress", 5, p.x, p.y},
                               {"ButtonRelease", 5, p.x, p.y}}));
}

TEST_F(ViewerPointerXvncTest, TheHardwareWheelScrollsAtTheCursorAndFollowsInversion) {
  viewer()->rendererViewMoveCursor(view(), {100, 200});
  CYAppSettings::appSettings()->setMouseScrollSensitivity(2.0);
  viewer()->didReceiveScrollEvent({10, 0}, {0, 0});
  EXPECT_EQ(events(4), (Events{{"ButtonPress", 4, 100, 200},
                               {"ButtonRelease", 4, 100, 200},
                               {"ButtonPress", 4, 100, 200},
                               {"ButtonRelease", 4, 100, 200}}));
  view()->setScrollInverted(true);
  viewer()->didReceiveScrollEvent({5, 0}, {0, 0});
  EXPECT_EQ(events(2), (Events{{"ButtonPress", 5, 100, 200}, {"ButtonRelease", 5, 100, 200}}));
}

TEST_F(ViewerPointerXvncTest, APencilIsALeftDragEndingInARelease) {
  viewer()->rendererViewPenEvent(view(), 0, {50, 60}, 0.5, 1, 0);
  viewer()->rendererViewPenEvent(view(), 1, {70, 80}, 0.5, 1, 0);
  viewer()->rendererViewPenEvent(view(), 2, {90, 100}, 0, 1, 0);
  const Events stroke = eventsUntil({"ButtonRelease", 1, 90, 100});
  EXPECT_EQ(buttons(stroke), (Events{{"ButtonPress", 1, 50, 60}, {"ButtonRelease", 1, 90, 100}}));
  EXPECT_NE(std::find(stroke.begin(), stroke.end(), XEvent{"Motion", 0, 70, 80}), stroke.end()) << "dragged";
  EXPECT_EQ(viewer()->buttonState(), 0);
}

}  // namespace
}  // namespace viewerpointer_test
