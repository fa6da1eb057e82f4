// Keys, text, modifiers, buttons and the wheel of a VNC session as a real X
// server (TigerVNC's Xvnc) sees them: xhelper's focused full-screen window
// logs each event, XQueryKeymap tells what is still held.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/connection/CYKeymap.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc-input/VNCInputTestSupport.h"

namespace {

using namespace vnc_input_test;

constexpr uint32_t kControlL = 0xFFE3;
constexpr uint32_t kShiftL = 0xFFE1;

class XvncInputTest : public XInputTest {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    XvncOptions options;
    options.width = 1024;
    options.height = 768;
    ASSERT_TRUE(m_xvnc.start(options)) << m_xvnc.output();
    open(m_xvnc.displayName(), m_xvnc.port());
  }

  // The key presses and releases up to the release of the keysym, as
  // (keysym, pressed) pairs.
  std::vector<std::pair<int64_t, bool>> keysUntilRelease(uint32_t keysym) {
    std::vector<std::pair<int64_t, bool>> keys;
    for (const std::string& line : m_events.keysUntilRelease(keysym))
      keys.emplace_back(number(line, "keysym"), field(line, "type") == "KeyPress");
    return keys;
  }

  XvncPeer m_xvnc;
};

TEST_F(XvncInputTest, AKeyGoesDownAndUp) {
  ASSERT_EQ(session()->sendKeyEvent('a', true, 0, 0), 0);
  ASSERT_EQ(session()->sendKeyEvent('a', false, 0, 0), 0);
  const std::string press = m_events.next({"KeyPress"});
  EXPECT_EQ(number(press, "keysym"), 'a') << press;
  EXPECT_EQ(field(press, "text"), "a");
  EXPECT_EQ(number(m_events.next({"KeyRelease"}), "keysym"), 'a');
}

// Every character goes as its own keysym, the euro sign as 0x13A4.
TEST_F(XvncInputTest, TextArrivesCharacterByCharacter) {
  const ZSmartPtr<ZString> text = zString("Hello, wörld €");
  const size_t length = static_cast<size_t>(text->length());
  ASSERT_EQ(session()->sendText(text.get(), nullptr), 0);
  const std::vector<std::string> presses = m_events.presses(length);
  ASSERT_EQ(presses.size(), length);
  for (size_t i = 0; i < length; ++i) {
    const char16_t character = text->characterAtIndex(static_cast<int64_t>(i));
    uint16_t keysym = 0;
    ASSERT_EQ(unicodeToKeysym(character, &keysym), 0);
    int64_t logged = number(presses[i], "keysym");
    const bool mappedLate = logged == 0;
    if (mappedLate) logged = keysymAtKeycode(m_xvnc.displayName(), number(presses[i], "keycode"));
    EXPECT_EQ(logged, keysym) << i << ": " << presses[i];
    // Xlib's own keysym-to-text table may not know 0x13A4; the others it
    // does, once the logging client knows the key.
    if (character < 0x100 && !mappedLate) {
      EXPECT_EQ(field(presses[i], "text"), zUTF8(text->substringWithRange(static_cast<int64_t>(i), 1).get()))
          << presses[i];
    }
  }
  uint16_t euro = 0;
  EXPECT_EQ(unicodeToKeysym(u'€', &euro), 0);
  EXPECT_EQ(euro, 0x13A4);
}

TEST_F(XvncInputTest, NamedKeysOfAPCKeyboard) {
  struct Case {
    const char* name;
    std::vector<std::pair<int64_t, bool>> keys;
    uint32_t last;
  };
  const Case cases[] = {
      {"copy", {{kControlL, true}, {'c', true}, {'c', false}, {kControlL, false}}, kControlL},
      {"enter", {{0xFF0D, true}, {0xFF0D, false}}, 0xFF0D},
      {"backspace", {{0xFF08, true}, {0xFF08, false}}, 0xFF08},
      {"tab", {{0xFF09, true}, {0xFF09, false}}, 0xFF09},
      {"escape", {{0xFF1B, true}, {0xFF1B, false}}, 0xFF1B},
      {"F5", {{0xFFC2, true}, {0xFFC2, false}}, 0xFFC2},
      {"XK_Page_Down", {{0xFF56, true}, {0xFF56, false}}, 0xFF56},
      {"select_all", {{kControlL, true}, {'a', true}, {'a', false}, {kControlL, false}}, kControlL},
  };
  ASSERT_TRUE(session()->usesPCKeyboard());
  for (const Case& c : cases) {
    ASSERT_EQ(session()->sendNamedKey(zString(c.name).get(), nullptr), 0) << c.name;
    EXPECT_EQ(keysUntilRelease(c.last), c.keys) << c.name;
  }
  EXPECT_FALSE(anyKeyDown(m_xvnc.displayName()));
}

TEST_F(XvncInputTest, AModifierHeldTwiceIsPressedOnceAndReleasingAllLeavesNoKeyDown) {
  ASSERT_EQ(session()->setModifierPressed(zString("modifier_ctrl").get(), true), 0);
  ASSERT_EQ(session()->setModifierPressed(zString("modifier_ctrl").get(), true), 0);
  ASSERT_EQ(session()->setModifierPressed(zString("modifier_shift").get(), true), 0);
  // A key of the held modifiers' own ends the record.
  ASSERT_EQ(session()->sendKeyEvent('X', true, 0, 0), 0);
  ASSERT_EQ(session()->sendKeyEvent('X', false, 0, 0), 0);
  std::vector<int64_t> presses;
  for (const std::string& line : m_events.keysUntilRelease('X')) {
    if (field(line, "type") == "KeyPress") presses.push_back(number(line, "keysym"));
  }
  EXPECT_EQ(presses, (std::vector<int64_t>{kControlL, kShiftL, 'X'}));
  EXPECT_TRUE(anyKeyDown(m_xvnc.displayName()));
  session()->releaseAllKeys();
  // Both releases have reached the server once Shift's has been logged.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(m_events.next({"KeyRelease"}).empty());
  EXPECT_FALSE(anyKeyDown(m_xvnc.displayName()));
  EXPECT_EQ(session()->pressedModifiers()->count(), 0u);
}

TEST_F(XvncInputTest, AClickMovesThePointerAndPressesTheButton) {
  ASSERT_EQ(session()->click(1, 100, 200), 0);
  ASSERT_EQ(session()->click(0, 100, 200), 0);
  const std::string press = m_events.next({"ButtonPress"});
  EXPECT_EQ(number(press, "button"), 1) << press;
  EXPECT_EQ(number(press, "x"), 100);
  EXPECT_EQ(number(press, "y"), 200);
  EXPECT_EQ(number(m_events.next({"ButtonRelease"}), "button"), 1);
  ASSERT_EQ(session()->click(4, 300, 301), 0);
  ASSERT_EQ(session()->click(0, 300, 301), 0);
  EXPECT_EQ(number(m_events.next({"ButtonPress"}), "button"), 3) << "a right click is button 3";
}

TEST_F(XvncInputTest, AClicksReleaseComesAtLeastTenMillisecondsAfterItsPress) {
  ButtonWatch buttons;
  ASSERT_TRUE(buttons.start(m_xvnc.displayName()));
  // The server stamps an event when it gets to it, which a busy machine may
  // delay for one event and not the next: the median of five pauses is the
  // pause.
  std::vector<unsigned long> pauses;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(session()->click(1, 10 + i, 20), 0);
    ASSERT_EQ(session()->click(0, 10 + i, 20), 0);
    const auto press = buttons.next();
    const auto release = buttons.next();
    ASSERT_TRUE(press && release);
    EXPECT_TRUE(press->press && !release->press);
    EXPECT_EQ(press->x, 10 + i);
    pauses.push_back(release->time - press->time);
  }
  std::sort(pauses.begin(), pauses.end());
  EXPECT_GE(pauses[2], 10u);
}

TEST_F(XvncInputTest, TheWheelTurnsOnceForEveryTenUnitsAndKeepsTheRest) {
  ASSERT_EQ(session()->sendScroll(500, 400, 0, 0, 25), 0);
  ASSERT_EQ(session()->sendScroll(500, 400, 0, 0, 5), 0);
  ASSERT_EQ(session()->sendScroll(500, 400, 0, 0, -10), 0);
  std::vector<std::string> buttons;
  for (int i = 0; i < 8; ++i) {
    const std::string line = m_events.next({"ButtonPress", "ButtonRelease"});
    buttons.push_back(field(line, "type") + " " + field(line, "button"));
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"ButtonPress 4", "ButtonRelease 4", "ButtonPress 4", "ButtonRelease 4",
                                               "ButtonPress 4", "ButtonRelease 4", "ButtonPress 5",
                                               "ButtonRelease 5"}));
  EXPECT_TRUE(m_events.next({"ButtonPress"}, 0.3).empty()) << "no fourth step";
}

TEST_F(XvncInputTest, ThePointerStaysOnTheScreen) {
  ASSERT_EQ(session()->sendPointerEvent(1, -5, 20000, false), 0);
  ASSERT_EQ(session()->sendPointerEvent(0, -5, 20000, false), 0);
  const std::string press = m_events.next({"ButtonPress"});
  EXPECT_EQ(number(press, "x"), 0) << press;
  EXPECT_EQ(number(press, "y"), 767) << press;
  EXPECT_EQ(session()->cursorPosition(), (ZIntPoint{0, 767}));
}

// The same with the session let go on to its updates.
class RunningXvncInputTest : public XvncInputTest {
 protected:
  RunningXvncInputTest() { m_running = true; }
};

// Input from the test's thread while the session thread reads updates.
TEST_F(RunningXvncInputTest, InputMeetsTheSessionThread) {
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(session()->sendPointerEvent(0, 100 + i, 100, false), 0);
    ASSERT_EQ(session()->sendKeyEvent('q', true, 0, 0), 0);
    ASSERT_EQ(session()->sendKeyEvent('q', false, 0, 0), 0);
  }
  ASSERT_EQ(session()->sendText(zString("ok").get(), nullptr), 0);
  EXPECT_EQ(m_events.presses(22).size(), 22u);
  EXPECT_EQ(m_session->recorder->count("error"), 0u);
}

}  // namespace
