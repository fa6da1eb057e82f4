// Text for a server recorded as x11vnc: every character that has a keysym goes
// as that keysym, the others are left out, and a key typed with characters
// goes as its first character.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/X11vncPeer.h"
#include "tests/vnc-input/VNCInputTestSupport.h"

namespace {

using namespace vnc_input_test;



class X11vncInputTest : public XInputTest {
 protected:
  void SetUp() override {
    if (!X11vncPeer::available()) GTEST_SKIP() << "x11vnc or Xvfb is not installed";
    ASSERT_TRUE(m_peer.start()) << m_peer.output();
    open(m_peer.displayName(), m_peer.port(), vnc_test::vncSettings("x11vnc").get());
  }

  // The keysyms of the next n key presses that are no modifiers.
  std::vector<int64_t> presses(size_t n, double seconds = 5) {
    std::vector<int64_t> keysyms;
    for (const std::string& line : m_events.presses(n, seconds)) keysyms.push_back(number(line, "keysym"));
    return keysyms;
  }

  X11vncPeer m_peer;
};

TEST_F(X11vncInputTest, CharactersWithoutAKeysymAreLeftOut) {
  const std::vector<int64_t> expected{'a', 0xE9, 'b'};
  // x11vnc types é on a spare keycode it maps just before, and takes such
  // mappings away again now and then; when that lands before the X helper
  // has looked the key up, the press reads as no symbol. That race is the
  // server's, so the text is sent again, a few times at most and after a
  // pause that lets x11vnc's clean-up pass (on a busy machine it can win
  // several times running); any other outcome fails at once.
  std::vector<int64_t> seen;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250 * attempt));
    ASSERT_EQ(session()->sendText(zString("aé中b").get(), nullptr), 0);
    seen = presses(3);
    if (seen != std::vector<int64_t>{'a', 0, 'b'}) break;
  }
  EXPECT_EQ(seen, expected);
  // Nothing else to fall back on: the text is done and nothing is sent.
  ASSERT_EQ(session()->sendText(zString("中").get(), nullptr), 0);
  EXPECT_TRUE(presses(1, 0.5).empty());
}

TEST_F(X11vncInputTest, AKeyWithCharactersGoesAsItsFirstCharacter) {
  ASSERT_EQ(session()->typeKeysym('e', zString("é").get(), true, false), 0);
  ASSERT_EQ(session()->typeKeysym('e', zString("é").get(), false, false), 0);
  EXPECT_EQ(presses(1), (std::vector<int64_t>{0xE9}));
  // Characters the caller has typed already are not sent again.
  ASSERT_EQ(session()->typeKeysym('e', zString("e").get(), true, true), 0);
  ASSERT_EQ(session()->typeKeysym(0xFF0D, nullptr, true, false), 0);
  ASSERT_EQ(session()->typeKeysym(0xFF0D, nullptr, false, false), 0);
  EXPECT_EQ(presses(1), (std::vector<int64_t>{0xFF0D}));
}

}  // namespace
