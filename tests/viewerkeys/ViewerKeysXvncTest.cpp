// The viewer's keyboard input against a real Xvnc, reached through a
// recording proxy: the X server's own event log (the X helper's focused
// window) shows the characters, BackSpaces, Return, modifiers and repeats
// that the field, the panels, the extended keyboard and hardware keys make,
// and the proxy shows every KeyEvent the client wrote.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/shell/CYServerConnection.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/RFBRecordingProxy.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewerFlow.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc-input/VNCInputTestSupport.h"

namespace viewerkeys_test {
namespace {

using vnc_input_test::field;
using vnc_input_test::number;
using Keys = std::vector<std::pair<int64_t, bool>>;  // keysym, pressed

constexpr int kKeyEvent = 4;
constexpr int64_t kBackSpace = 0xFF08;
constexpr int64_t kShiftL = 0xFFE1;

class ViewerKeysXvncTest : public testing::Test {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    useViewerSessionSettings();
    XvncOptions options;
    options.width = 800;
    options.height = 600;
    ASSERT_TRUE(m_peer.start(options)) << m_peer.output();
    ASSERT_TRUE(m_events.start(m_peer.displayName())) << "the event window is up";
    ASSERT_TRUE(m_proxy.start(static_cast<uint16_t>(m_peer.port())));
    m_delegate = zNew<ViewerFlowDelegate>();
    m_delegate->onScreen = [this](CYViewer* viewer) { m_driver.show(viewer); };
    m_server = startViewerSession(m_driver, m_delegate.get(), loopbackVNCRecord(m_proxy.port()).get());
    ASSERT_EQ(m_delegate->last, CYServerConnection::kStateRunning);
  }
  void TearDown() override {
    if (m_server) m_server->drop();
    m_server = nullptr;
    if (m_delegate && m_delegate->viewer) m_delegate->viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_driver.pump();
    m_proxy.stop();
  }

  CYViewer* viewer() const { return m_delegate->viewer.get(); }
  UITextField* typingField() {
    if (!viewer()->isKeyboardActive()) viewer()->toggleKeyboard();
    return viewer()->textField();
  }
  void hardware(uint32_t usage, bool down, const char* chars = nullptr) {
    const ZSmartPtr<ZString> typed = chars ? zString(chars) : nullptr;
    viewer()->didReceivePhysicalKeyboardEvent(down, usage, 0, typed.get(), typed.get(), typed.get());
  }
  // The texts of the next presses of keys that are no modifiers.
  std::vector<std::string> typedTexts(size_t count) {
    std::vector<std::string> texts;
    for (const std::string& line : m_events.presses(count, 10)) texts.push_back(field(line, "text"));
    return texts;
  }
  // The key presses and releases up to the release of the keysym.
  Keys keysUntilRelease(int64_t keysym) {
    Keys keys;
    for (const std::string& line : m_events.keysUntilRelease(static_cast<uint32_t>(keysym), 10)) {
      if (field(line, "type").starts_with("Key"))
        keys.emplace_back(number(line, "keysym"), field(line, "type") == "KeyPress");
    }
    return keys;
  }
  // The client's KeyEvents once `count` of them have come, or what came.
  Keys keyEvents(size_t count) {
    m_proxy.waitFor([&](const auto& messages) {
      size_t keys = 0;
      for (const auto& message : messages) keys += message.type == kKeyEvent;
      return keys >= count;
    });
    Keys keys;
    for (const auto& message : m_proxy.messagesOfType(kKeyEvent))
      keys.emplace_back(message.fields[1], message.fields[0] != 0);
    return keys;
  }

  UIDriver m_driver;
  XvncPeer m_peer;
  vnc_input_test::XEvents m_events;
  rfbproxy_test::RecordingProxy m_proxy;
  ZSmartPtr<ViewerFlowDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
};

TEST_F(ViewerKeysXvncTest, TypedHelloArrivesAsThoseCharacters) {
  // Xvnc gives é a key of its own the first time it sees it; with that
  // done, the X client reads it as the character.
  ASSERT_EQ(viewer()->connection()->sendText(zString("é").get(), nullptr), 0);
  ASSERT_EQ(m_events.presses(1, 10).size(), 1u);
  UITextField* typing = typingField();
  for (const char* letter : {"h", "é", "l", "l", "o"}) ASSERT_TRUE(typing->insertTextUTF8(letter));
  EXPECT_EQ(typedTexts(5), (std::vector<std::string>{"h", "é", "l", "l", "o"}));
  EXPECT_EQ(UIDriver::text(typing->text().get()), " héllo");
}

TEST_F(ViewerKeysXvncTest, DeletionsAndAnEmojiReplacementAreOneBackSpacePerCharacter) {
  UITextField* typing = typingField();
  ASSERT_TRUE(typing->insertTextUTF8("abc"));
  ASSERT_EQ(typedTexts(3), (std::vector<std::string>{"a", "b", "c"}));
  keysUntilRelease('c');
  ASSERT_TRUE(typing->deleteBackward());
  EXPECT_EQ(keysUntilRelease(kBackSpace), (Keys{{kBackSpace, true}, {kBackSpace, false}}));
  // "ab" selected and replaced by an emoji: two BackSpaces, then the emoji.
  typing->setSelectedRange({1, 2});
  ASSERT_TRUE(typing->insertTextUTF8("😀"));
  // The emoji, two UTF-16 units, goes with one BackSpace.
  typing->setSelectedRange({1, 2});
  ASSERT_TRUE(typing->insertTextUTF8("x"));
  size_t backspaces = 0;
  for (const auto& [keysym, pressed] : keysUntilRelease('x')) backspaces += keysym == kBackSpace && pressed;
  EXPECT_EQ(backspaces, 2u + 1u) << "as the X server saw them";
  backspaces = 0;
  for (const auto& [keysym, pressed] : keyEvents(0)) backspaces += keysym == kBackSpace && pressed;
  EXPECT_EQ(backspaces, 1u + 2u + 1u) << "as the client wrote them";
  // Emptying the field is one BackSpace more, and the space comes back.
  ASSERT_TRUE(typing->deleteBackward());
  ASSERT_TRUE(typing->deleteBackward());
  EXPECT_EQ(keysUntilRelease(kBackSpace), (Keys{{kBackSpace, true}, {kBackSpace, false}}));
  EXPECT_EQ(keysUntilRelease(kBackSpace), (Keys{{kBackSpace, true}, {kBackSpace, false}}));
  EXPECT_EQ(UIDriver::text(typing->text().get()), " ");
}

TEST_F(ViewerKeysXvncTest, ReturnIsTheReturnKey) {
  EXPECT_FALSE(typingField()->pressReturn());
  EXPECT_EQ(keysUntilRelease(0xFF0D), (Keys{{0xFF0D, true}, {0xFF0D, false}}));
}

TEST_F(ViewerKeysXvncTest, ALatchedShiftTypesACapitalAndIsLetGoAfterIt) {
  viewer()->panelKeyEvent(zString("shift").get());
  ASSERT_TRUE(typingField()->insertTextUTF8("a"));
  EXPECT_EQ(keysUntilRelease(kShiftL), (Keys{{kShiftL, true}, {'A', true}, {'A', false}, {kShiftL, false}}));
  EXPECT_FALSE(viewer()->isModifierLatched(CYViewer::Modifier::kShift));
}

TEST_F(ViewerKeysXvncTest, PanelAndExtendedKeysGiveTheKeyMapsSequences) {
  viewer()->panelKeyEvent(zString("XK_Left").get());
  EXPECT_EQ(keysUntilRelease(0xFF51), (Keys{{0xFF51, true}, {0xFF51, false}}));
  viewer()->extKeyboardViewKeyPressed(viewer()->extKeyboard(), zString("ctrlaltdel").get());
  EXPECT_EQ(keysUntilRelease(0xFFE9),
            (Keys{{0xFFE9, true}, {0xFFE3, true}, {0xFFFF, true}, {0xFFFF, false}, {0xFFE3, false}, {0xFFE9, false}}));
}

TEST_F(ViewerKeysXvncTest, AHeldHardwareKeyRepeatsOnTheClock) {
  hardware(4, true, "a");
  m_driver.advance(0.65);
  hardware(4, false, "a");
  const Keys expected = {{'a', true}, {'a', false}, {'a', true}, {'a', false}, {'a', true}, {'a', false}};
  EXPECT_EQ(keyEvents(6), expected) << "down, the repeats at 0.5 and 0.6 s, up";
  Keys seen;
  while (seen.size() < expected.size()) {
    const Keys more = keysUntilRelease('a');
    if (more.empty()) break;
    seen.insert(seen.end(), more.begin(), more.end());
  }
  EXPECT_EQ(seen, expected) << "as the X server saw them";
}

TEST_F(ViewerKeysXvncTest, NothingIsTypedWhileReconnecting) {
  CYRemoteConnection* connection = viewer()->connection().get();
  UITextField* typing = typingField();
  connection->willReconnect().fire(connection, nullptr);
  m_driver.pump();
  ASSERT_TRUE(viewer()->isReconnecting());
  // The reconnect screen's spinner would be drawn at every step of the
  // clock; only the keys matter here.
  viewer()->pauseRender();
  ASSERT_TRUE(typing->insertTextUTF8("lost"));
  typing->pressReturn();
  hardware(5, true, "b");
  m_driver.advance(1);
  hardware(5, false, "b");
  connection->didReconnect().fire(connection);
  m_driver.pump();
  viewer()->resumeRender();
  hardware(29, true, "z");
  hardware(29, false, "z");
  EXPECT_EQ(keyEvents(2), (Keys{{'z', true}, {'z', false}})) << "only what came after";
  EXPECT_EQ(typedTexts(1), std::vector<std::string>{"z"});
}

// Every key of the hardware table, as the client writes it.
TEST_F(ViewerKeysXvncTest, EveryHardwareKeyGoesAsItsKeysym) {
  std::map<uint32_t, int64_t> table;
  for (uint32_t i = 0; i < 26; ++i) table[4 + i] = 0x61 + i;
  for (uint32_t i = 0; i < 9; ++i) table[30 + i] = 0x31 + i;
  table[39] = 0x30;
  for (const auto& [usage, keysym] : std::vector<std::pair<uint32_t, int64_t>>{
           {40, 0xFF0D}, {41, 0xFF1B}, {42, 0xFF08}, {43, 0xFF09}, {44, 0x20},   {45, 0x2D},   {46, 0x3D},
           {47, 0x5B},   {48, 0x5D},   {49, 0x5C},   {51, 0x3B},   {52, 0x27},   {53, 0x60},   {54, 0x2C},
           {55, 0x2E},   {56, 0x2F},   {57, 0xFFE5}, {74, 0xFF50}, {75, 0xFF55}, {76, 0xFFFF}, {77, 0xFF57},
           {78, 0xFF56}, {79, 0xFF53}, {80, 0xFF51}, {81, 0xFF54}, {82, 0xFF52}, {83, 0xFF7F}, {84, 0xFFAF},
           {85, 0xFFAA}, {86, 0xFFAD}, {87, 0xFFAB}, {88, 0xFF8D}, {98, 0xFFB0}, {99, 0xFFAE}, {100, 0xA4}}) {
    table[usage] = keysym;
  }
  for (uint32_t i = 0; i < 12; ++i) table[58 + i] = 0xFFBE + i;
  for (uint32_t i = 0; i < 9; ++i) table[89 + i] = 0xFFB1 + i;
  ASSERT_EQ(table.size(), 92u);
  Keys expected;
  for (const auto& [usage, keysym] : table) {
    hardware(usage, true);
    hardware(usage, false);
    expected.emplace_back(keysym, true);
    expected.emplace_back(keysym, false);
  }
  EXPECT_EQ(keyEvents(expected.size()), expected);
}

// What X makes of the keypad's Enter and decimal point as the viewer sends
// them, and of the keysyms some keyboards give them instead.
TEST_F(ViewerKeysXvncTest, TheKeypadsEnterAndPointTypeAReturnAndAPoint) {
  hardware(83, true);  // Num Lock on, so the keypad types digits and its point
  hardware(83, false);
  for (uint32_t usage : {88u, 99u}) {
    hardware(usage, true);
    hardware(usage, false);
  }
  CYRemoteConnection* connection = viewer()->connection().get();
  for (uint32_t other : {0xFF0Au, 0xFFACu}) {
    ASSERT_EQ(connection->typeKeysym(other, nullptr, true, false), 0);
    ASSERT_EQ(connection->typeKeysym(other, nullptr, false, false), 0);
  }
  std::vector<std::pair<std::string, std::string>> seen;  // keysym name, text
  for (const std::string& line : m_events.presses(5, 10)) {
    if (number(line, "keysym") != 0xFF7F) seen.emplace_back(field(line, "name"), field(line, "text"));
  }
  ASSERT_EQ(seen.size(), 4u);
  // The event log writes control characters as JSON escapes, which its
  // reader here leaves without the backslash.
  EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"KP_Enter", "u000d"}));
  EXPECT_EQ(seen[1], (std::pair<std::string, std::string>{"KP_Decimal", "."}));
  // Linefeed types a line feed, and KP_Separator a comma where the key
  // shows a point.
  EXPECT_EQ(seen[2], (std::pair<std::string, std::string>{"Linefeed", "u000a"}));
  EXPECT_EQ(seen[3], (std::pair<std::string, std::string>{"comma", ","}));
}

}  // namespace
}  // namespace viewerkeys_test
