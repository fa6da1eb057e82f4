// A recorded driver script of 2,000 mixed touches, pointer and pencil events
// replayed on two fresh views gives the same engine events and delegate
// calls; the view never follows a touch the window no longer has down; and
// touch calls in random orders of phases leave no stale touch behind.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "tests/viewerinput/TouchPhaseScript.h"
#include "tests/viewerinput/ViewerInputSupport.h"

namespace viewer_input {
namespace {

class ReplayTest : public ViewerInputTest {
 protected:
  // Plays the script on a fresh view; the log of what the renderer and the
  // delegate were given, with the zoom at the end. Fails the test when the
  // view follows a touch that is not down.
  std::vector<std::string> play(const std::string& path, int* steps) {
    makeView();
    std::ifstream script(path);
    EXPECT_TRUE(script) << path;
    std::string line;
    *steps = 0;
    while (std::getline(script, line)) {
      std::istringstream in(line);
      char kind = 0;
      in >> kind;
      if (kind == 'a') {
        double seconds = 0;
        in >> seconds;
        m_driver.advance(seconds);
        continue;
      }
      ++*steps;
      if (kind == 't') {
        int64_t id = 0, phase = 0, type = 0;
        double x = 0, y = 0, force = 0, maximum = 0;
        in >> id >> phase >> x >> y >> type >> force >> maximum;
        m_driver.touch(id, phase, {x, y}, type, force, maximum);
      } else if (kind == 'p') {
        double x = 0, y = 0;
        int64_t mask = 0;
        in >> x >> y >> mask;
        m_driver.pointer({x, y}, mask);
      } else if (kind == 'h') {
        double x = 0, y = 0;
        in >> x >> y;
        m_driver.hover({x, y});
      }
      const auto& down = m_driver.window()->activeTouches();
      for (const UITouch* tracked : m_view->trackedTouches()) {
        const bool isDown =
            std::any_of(down.begin(), down.end(), [&](const auto& e) { return e.second.get() == tracked; });
        if (!isDown) ADD_FAILURE() << "a stale touch after: " << line;
      }
    }
    frame();
    std::vector<std::string> log = events;
    for (const std::string& call : m_delegate->lines) log.push_back("delegate " + call);
    log.push_back("zoom " + point(renderer()->zoomScale(), 0));
    m_view->removeFromSuperview();
    m_view->clean();
    events.clear();
    m_delegate->lines.clear();
    return log;
  }
};

TEST_F(ReplayTest, TheRecordedScriptGivesTheSameEventsTwice) {
  const std::string path = std::string(CALYRA_VIEWER_REPLAY_DIR) + "/mixed.txt";
  int steps = 0;
  const std::vector<std::string> first = play(path, &steps);
  EXPECT_GE(steps, 2000);
  m_driver.hoverExit();
  m_driver.advance(2);
  const std::vector<std::string> second = play(path, &steps);
  EXPECT_EQ(first, second);
  // The script reaches every road.
  for (const char* kind : {"touches ", "tap 1", "tap 2", "press ", "button 1", "button 3", "move ", "delegate pen",
                           "delegate left", "delegate scroll"}) {
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const std::string& l) { return l.rfind(kind, 0) == 0; }))
        << kind;
  }
}

TEST_F(ReplayTest, TouchCallsInRandomPhaseOrdersLeaveNoStaleTouch) {
  makeView();
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::string fault = playTouchPhases(
        m_view.get(), [&] { return uint8_t(random()); }, 200);
    EXPECT_EQ(fault, "");
  }
}

}  // namespace
}  // namespace viewer_input
