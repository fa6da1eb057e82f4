// Text for a server recorded as x11vnc: every character that has a keysym goes
// as that keysym, the others are left out, and a key typed with characters
// goes as its first character.

#include <gtest/gtest.h>

#include <algorithm>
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
    // x11vnc logs each key event it takes in, keysym and all.
    X11vncOptions options;
    options.arguments = {"-debug_keyboard"};
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
    open(m_peer.displayName(), m_peer.port(), vnc_test::vncSettings("x11vnc").get());
  }

  // The keysyms of the next n key presses that are no modifiers.
  std::vector<int64_t> presses(size_t n, double seconds = 5) {
    std::vector<int64_t> keysyms;
    for (const std::string& line : m_events.presses(n, seconds)) keysyms.push_back(number(line, "keysym"));
    return keysyms;
  }

  // The keysyms of the next n presses of keys that are no modifiers x11vnc
  // took in, from its log
  // (fewer after the time).
  std::vector<int64_t> received(size_t n, double seconds = 5) {
    static const std::string kDown = "# keyboard(down, 0x";
    std::vector<int64_t> keysyms;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const std::string log = m_peer.output();
      keysyms.clear();
      for (size_t at = log.find(kDown); at != std::string::npos; at = log.find(kDown, at + 1)) {
        const int64_t keysym = std::stoll(log.substr(at + kDown.size(), 8), nullptr, 16);
        if (!isModifierKeysym(keysym)) keysyms.push_back(keysym);
      }
      if (keysyms.size() >= m_received + n || std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    keysyms.erase(keysyms.begin(), keysyms.begin() + static_cast<ptrdiff_t>(std::min(m_received, keysyms.size())));
    m_received += keysyms.size();
    return keysyms;
  }

  X11vncPeer m_peer;
  size_t m_received = 0;
};

TEST_F(X11vncInputTest, CharactersWithoutAKeysymAreLeftOut) {
  ASSERT_EQ(session()->sendText(zString("aé中b").get(), nullptr), 0);
  EXPECT_EQ(received(3), (std::vector<int64_t>{'a', 0xE9, 'b'}));
  // x11vnc types é on a spare key it maps just before and takes such
  // mappings away again now and then; when that lands before the X helper
  // has looked the key up, the press reads as no symbol. So the keysyms come
  // from x11vnc's own log, and the X server shows the three keys typed.
  const std::vector<int64_t> typed = presses(3);
  ASSERT_EQ(typed.size(), 3u);
  EXPECT_EQ(typed[0], 'a');
  EXPECT_EQ(typed[2], 'b');
  // Nothing else to fall back on: the text is done and nothing is sent.
  ASSERT_EQ(session()->sendText(zString("中").get(), nullptr), 0);
  EXPECT_TRUE(presses(1, 0.5).empty());
  EXPECT_TRUE(received(1, 0.1).empty());
}

TEST_F(X11vncInputTest, AKeyWithCharactersGoesAsItsFirstCharacter) {
  ASSERT_EQ(session()->typeKeysym('e', zString("é").get(), true, false), 0);
  ASSERT_EQ(session()->typeKeysym('e', zString("é").get(), false, false), 0);
  EXPECT_EQ(received(1), (std::vector<int64_t>{0xE9}));
  EXPECT_EQ(presses(1).size(), 1u);
  // Characters the caller has typed already are not sent again.
  ASSERT_EQ(session()->typeKeysym('e', zString("e").get(), true, true), 0);
  ASSERT_EQ(session()->typeKeysym(0xFF0D, nullptr, true, false), 0);
  ASSERT_EQ(session()->typeKeysym(0xFF0D, nullptr, false, false), 0);
  EXPECT_EQ(presses(1), (std::vector<int64_t>{0xFF0D}));
  EXPECT_EQ(received(1), (std::vector<int64_t>{0xFF0D}));
}

}  // namespace
