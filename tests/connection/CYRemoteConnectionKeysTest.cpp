// The key and pointer handling every session shares: modifier buttons kept
// in step with the remote side, key sequences pressed in order and released
// in mirror order around held modifiers, caps lock, the edge moves and the
// release of everything held. A connection that records its key and pointer
// events (and can be told to fail one) stands for the protocol.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/connection/CYRemoteConnection.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/connection/ConnectionTestSupport.h"

namespace {

using namespace connection_test;

constexpr uint32_t kShiftL = 0xFFE1;
constexpr uint32_t kControlL = 0xFFE3;
constexpr uint32_t kControlR = 0xFFE4;
constexpr uint32_t kMetaL = 0xFFE7;
constexpr uint32_t kAltL = 0xFFE9;
constexpr uint32_t kTab = 0xFF09;
constexpr uint32_t kCapsLock = 0xFFE5;
constexpr int32_t kWriteFailed = -105;

struct KeyEvent {
  uint32_t keysym;
  bool down;
  bool operator==(const KeyEvent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const KeyEvent& event) {
  return out << std::hex << "0x" << event.keysym << (event.down ? " down" : " up") << std::dec;
}

class RecordingConnection final : public TestConnection {
 public:
  bool canHandleSettings(RFBServerSettings*) override { return false; }
  bool usesPCKeyboard() override { return m_pc; }
  int32_t sendKeyEvent(uint32_t keysym, bool down, int32_t keyboardType, int32_t keyCode) override {
    EXPECT_EQ(keyboardType, 0);
    EXPECT_EQ(keyCode, 0);
    if (++m_eventNumber == m_failingEvent) return kWriteFailed;
    m_keys.push_back({keysym, down});
    return 0;
  }
  int32_t sendPointerEvent(uint32_t mask, int64_t x, int64_t y, bool isClick) override {
    if (++m_eventNumber == m_failingEvent) return kWriteFailed;
    return TestConnection::sendPointerEvent(mask, x, y, isClick);
  }
  int32_t typeKeysym(uint32_t keysym, ZString* characters, bool down, bool charactersHandled) override {
    m_typed.push_back({keysym, down});
    m_typedCharacters = characters ? zUTF8(characters) : "";
    EXPECT_FALSE(charactersHandled);
    return 0;
  }

  // Event number n from now (counting from 1) fails; 0 for none.
  void failEvent(int n) { m_failingEvent = n ? m_eventNumber + n : 0; }
  std::vector<KeyEvent> takeKeys() { return std::exchange(m_keys, {}); }

  bool m_pc = true;
  std::vector<KeyEvent> m_typed;
  std::string m_typedCharacters;

 private:
  int m_eventNumber = 0;
  int m_failingEvent = 0;
  std::vector<KeyEvent> m_keys;
};

ZSmartPtr<ZNumber> key(uint32_t keysym) { return ZNumber::numberWithUnsignedInt(keysym); }

std::vector<std::string> names(const ZArray* array) {
  std::vector<std::string> out;
  for (uint64_t i = 0; i < array->count(); ++i) out.push_back(zUTF8(array->objectAtIndexAs<ZString>(i).get()));
  return out;
}

class CYRemoteConnectionKeys : public ::testing::Test {
 protected:
  ZSmartPtr<RecordingConnection> m_connection{new RecordingConnection()};
};

TEST_F(CYRemoteConnectionKeys, AModifierPressedTwiceIsSentOnceAndReleasedOnce) {
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_ctrl").get(), true), 0);
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_ctrl").get(), true), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kControlL, true}}));
  EXPECT_EQ(names(m_connection->pressedModifiers().get()), (std::vector<std::string>{"modifier_ctrl"}));
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_ctrl").get(), false), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kControlL, false}}));
  EXPECT_EQ(m_connection->pressedModifiers()->count(), 0u);
}

TEST_F(CYRemoteConnectionKeys, ANewModifierSetPressesWhatIsNewAndReleasesWhatWentAway) {
  ZSmartPtr<ZArray> both = ZArray::createWithObjects(zString("modifier_shift"), zString("modifier_ctrl"));
  EXPECT_EQ(m_connection->setPressedModifiers(both.get()), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kShiftL, true}, {kControlL, true}}));
  ZSmartPtr<ZArray> ctrlRight = ZArray::createWithObjects(zString("modifier_ctrl"), zString("modifier_ctrl_right"));
  EXPECT_EQ(m_connection->setPressedModifiers(ctrlRight.get()), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kControlR, true}, {kShiftL, false}}));
  EXPECT_TRUE(m_connection->isModifierPressed(zString("modifier_ctrl_right").get()));
  EXPECT_FALSE(m_connection->isModifierPressed(zString("modifier_shift").get()));
}

TEST_F(CYRemoteConnectionKeys, TwoNamesOfOneKeyHoldItOnce) {
  m_connection->m_pc = false;  // Command left and right are both Alt_L
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_cmd").get(), true), 0);
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_cmd_right").get(), true), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kAltL, true}}));
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_cmd").get(), false), 0);
  EXPECT_TRUE(m_connection->takeKeys().empty()) << "the other name still holds the key";
}

TEST_F(CYRemoteConnectionKeys, AnUnknownModifierSendsNothingAndKeepsTheName) {
  // Command has no key on a PC keyboard.
  EXPECT_EQ(m_connection->setModifierPressed(zString("modifier_cmd").get(), true), -1);
  EXPECT_TRUE(m_connection->takeKeys().empty());
  EXPECT_EQ(names(m_connection->pressedModifiers().get()), (std::vector<std::string>{"modifier_cmd"}));
  ZSmartPtr<ZArray> mixed = ZArray::createWithObjects(zString("modifier_shift"), zString("modifier_nonsense"));
  EXPECT_EQ(m_connection->setPressedModifiers(mixed.get()), -1);
  EXPECT_TRUE(m_connection->takeKeys().empty());
  EXPECT_EQ(m_connection->pressedModifiers()->count(), 2u);
}

// A sync that fails half-way leaves the keys that went down in the
// pressed-key list, so that releasing everything lets them go.
TEST_F(CYRemoteConnectionKeys, AFailingSyncStillReleasesWhatWentDown) {
  m_connection->failEvent(2);
  ZSmartPtr<ZArray> both = ZArray::createWithObjects(zString("modifier_shift"), zString("modifier_ctrl"));
  EXPECT_EQ(m_connection->setPressedModifiers(both.get()), kWriteFailed);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kShiftL, true}}));
  m_connection->releaseAllKeys();
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kShiftL, false}}));
  EXPECT_EQ(m_connection->pressedModifiers()->count(), 0u);
}

TEST_F(CYRemoteConnectionKeys, AHeldModifierInANamedKeyIsNeitherPressedNorReleased) {
  ASSERT_EQ(m_connection->setModifierPressed(zString("modifier_shift").get(), true), 0);
  m_connection->takeKeys();
  // Alt, Shift, Tab on a PC keyboard.
  EXPECT_EQ(m_connection->sendNamedKey(zString("prev_window").get(), nullptr), 0);
  EXPECT_EQ(m_connection->takeKeys(),
            (std::vector<KeyEvent>{{kAltL, true}, {kTab, true}, {kTab, false}, {kAltL, false}}));
}

TEST_F(CYRemoteConnectionKeys, NamedKeysFollowTheRemoteKeyboard) {
  struct Case {
    bool pc;
    const char* name;
    const char* layout;
    std::vector<KeyEvent> expected;
  };
  const Case cases[] = {
      {true, "copy", nullptr, {{kControlL, true}, {'c', true}, {'c', false}, {kControlL, false}}},
      {false, "copy", nullptr, {{kAltL, true}, {'c', true}, {'c', false}, {kAltL, false}}},
      {true, "enter", "de-DE", {{0xFF0D, true}, {0xFF0D, false}}},
      // Two combinations typed one after the other.
      {false, "spotlight", nullptr, {{kAltL, true}, {' ', true}, {' ', false}, {kAltL, false}}},
      {false, "zoomIn", nullptr,
       {{kMetaL, true}, {kAltL, true}, {'=', true}, {'=', false}, {kAltL, false}, {kMetaL, false}}},
  };
  for (const Case& c : cases) {
    m_connection->m_pc = c.pc;
    EXPECT_EQ(m_connection->sendNamedKey(zString(c.name).get(), c.layout ? zString(c.layout).get() : nullptr), 0)
        << c.name;
    EXPECT_EQ(m_connection->takeKeys(), c.expected) << c.name << (c.pc ? " on a PC" : " on a Mac");
  }
  EXPECT_EQ(m_connection->sendNamedKey(zString("no_such_key").get(), nullptr), -1);
  EXPECT_EQ(m_connection->sendNamedKey(nullptr, nullptr), -1);
  EXPECT_TRUE(m_connection->takeKeys().empty());
}

TEST_F(CYRemoteConnectionKeys, AnEmptySequenceAnswersMinusOneAndSendsNothing) {
  EXPECT_EQ(m_connection->sendKeySequence(nullptr), -1);
  EXPECT_EQ(m_connection->sendKeySequence(ZArray::create().get()), -1);
  EXPECT_TRUE(m_connection->takeKeys().empty());
}

TEST_F(CYRemoteConnectionKeys, AnElementThatIsNoKeyFailsTheSequenceButTheRestIsTyped) {
  ZSmartPtr<ZArray> sequence = ZArray::createWithObjects(key('a'), zString("b"), ZArray::create(), key('c'));
  EXPECT_EQ(m_connection->sendKeySequence(sequence.get()), -1);
  EXPECT_EQ(m_connection->takeKeys(),
            (std::vector<KeyEvent>{{'a', true}, {'c', true}, {'c', false}, {'a', false}}));
}

// A failure in a nested sequence is the answer even when a later one goes
// through.
TEST_F(CYRemoteConnectionKeys, AFailedCombinationIsNotHiddenByALaterOne) {
  ZSmartPtr<ZArray> text = ZArray::createWithObjects(ZArray::createWithObject(key('a').get()),
                                                     ZArray::createWithObject(key('b').get()));
  m_connection->failEvent(1);
  EXPECT_EQ(m_connection->sendKeySequence(text.get()), kWriteFailed);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{'b', true}, {'b', false}}));
}

// Keys pressed before a failing press stay down on the remote side; the
// connection knows it and lets them go with everything else.
TEST_F(CYRemoteConnectionKeys, KeysLeftDownByAFailureAreReleasedWithEverythingElse) {
  struct Case {
    int failing;
    std::vector<KeyEvent> sent;
    std::vector<KeyEvent> released;
  };
  const Case cases[] = {
      {2, {{kControlL, true}}, {{kControlL, false}}},
      {3, {{kControlL, true}, {'c', true}}, {{kControlL, false}, {'c', false}}},
      {4, {{kControlL, true}, {'c', true}, {'c', false}}, {{kControlL, false}}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RecordingConnection> connection(new RecordingConnection());
    connection->failEvent(c.failing);
    EXPECT_EQ(connection->sendNamedKey(zString("copy").get(), nullptr), kWriteFailed) << c.failing;
    EXPECT_EQ(connection->takeKeys(), c.sent) << c.failing;
    connection->releaseAllKeys();
    EXPECT_EQ(connection->takeKeys(), c.released) << c.failing;
  }
}

// Random nested sequences around random held modifiers: presses come in the
// order of the keys, each release undoes the latest press still down, a held
// key is never touched, and nothing stays down.
TEST_F(CYRemoteConnectionKeys, SequencesReleaseInMirrorOrderAroundHeldKeys) {
  std::mt19937 random(20261219);
  const char* const modifiers[] = {"modifier_shift", "modifier_ctrl", "modifier_alt", "modifier_win"};
  const uint32_t modifierKeys[] = {kShiftL, kControlL, kAltL, 0xFFEB};
  RecordingConnection* connection = m_connection.get();
  for (int round = 0; round < 300; ++round) {
    connection->releaseAllKeys();
    std::vector<uint32_t> held;
    ZSmartPtr<ZMutableArray> holding = ZMutableArray::create();
    for (int m = 0; m < 4; ++m) {
      if (random() % 3 == 0) {
        holding->addObject(zString(modifiers[m]).get());
        held.push_back(modifierKeys[m]);
      }
    }
    ASSERT_EQ(connection->setPressedModifiers(holding.get()), 0);
    connection->takeKeys();

    std::vector<uint32_t> expectedPresses;
    const auto build = [&](auto&& self, int depth) -> ZSmartPtr<ZArray> {
      ZSmartPtr<ZMutableArray> sequence = ZMutableArray::create();
      const int length = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < length; ++i) {
        if (depth < 3 && random() % 4 == 0) {
          sequence->addObject(self(self, depth + 1).get());
          continue;
        }
        const uint32_t pool[] = {'a', 'b', 'c', kShiftL, kControlL, kAltL, 0xFFEB, kTab};
        const uint32_t keysym = pool[random() % std::size(pool)];
        sequence->addObject(key(keysym).get());
        if (std::find(held.begin(), held.end(), keysym) == held.end()) expectedPresses.push_back(keysym);
      }
      return sequence;
    };
    ZSmartPtr<ZArray> sequence = build(build, 0);
    ASSERT_EQ(connection->sendKeySequence(sequence.get()), 0);

    std::vector<uint32_t> presses;
    std::vector<uint32_t> down;
    for (const KeyEvent& event : connection->takeKeys()) {
      EXPECT_EQ(std::find(held.begin(), held.end(), event.keysym), held.end()) << "a held key was touched";
      if (event.down) {
        presses.push_back(event.keysym);
        down.push_back(event.keysym);
      } else {
        ASSERT_FALSE(down.empty()) << "a release without a press";
        EXPECT_EQ(event.keysym, down.back()) << "released out of mirror order";
        down.pop_back();
      }
    }
    EXPECT_TRUE(down.empty()) << "keys left down";
    EXPECT_EQ(presses, expectedPresses);
    EXPECT_EQ(connection->pressedModifiers()->count(), holding->count()) << "held modifiers stay held";
  }
}

TEST_F(CYRemoteConnectionKeys, OnlyTheShortcutModifiersCount) {
  EXPECT_FALSE(m_connection->isAnyModifierPressed());
  ASSERT_EQ(m_connection->setModifierPressed(zString("modifier_shift").get(), true), 0);
  EXPECT_FALSE(m_connection->isAnyModifierPressed()) << "Shift only changes the character";
  struct Case {
    bool pc;
    const char* name;
  };
  for (const Case& c : {Case{true, "modifier_ctrl_right"}, Case{true, "modifier_win"}, Case{true, "modifier_alt"},
                        Case{false, "modifier_cmd"}, Case{false, "modifier_alt_right"}}) {
    ZSmartPtr<RecordingConnection> connection(new RecordingConnection());
    connection->m_pc = c.pc;
    ASSERT_EQ(connection->setModifierPressed(zString(c.name).get(), true), 0) << c.name;
    EXPECT_TRUE(connection->isAnyModifierPressed()) << c.name;
  }
  EXPECT_FALSE(m_connection->isModifierPressed(zString("modifier_nonsense").get()));
}

TEST_F(CYRemoteConnectionKeys, CapsLockAsAStateAndAsAKey) {
  EXPECT_EQ(m_connection->setCapsLock(false, false, false), 0);
  EXPECT_TRUE(m_connection->takeKeys().empty()) << "already unlocked";
  EXPECT_EQ(m_connection->setCapsLock(true, true, false), 0);
  EXPECT_EQ(m_connection->setCapsLock(true, true, false), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kCapsLock, true}, {kCapsLock, false}}));
  // A hardware key goes as it is, whatever the state.
  EXPECT_EQ(m_connection->setCapsLock(true, false, true), 0);
  EXPECT_EQ(m_connection->setCapsLock(true, true, true), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kCapsLock, true}, {kCapsLock, true}}));
  EXPECT_EQ(m_connection->setCapsLock(false, false, false), 0);
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kCapsLock, true}, {kCapsLock, false}}))
      << "the forced events left the stored state locked";
  m_connection->failEvent(1);
  EXPECT_EQ(m_connection->setCapsLock(true, true, false), kWriteFailed);
  EXPECT_TRUE(m_connection->takeKeys().empty()) << "no release after a failed press";
}

TEST_F(CYRemoteConnectionKeys, EdgeMovesOnTheDesktop) {
  using Event = TestConnection::PointerEvent;
  struct Case {
    int32_t edge;
    ZIntRect desktop;
    std::vector<Event> expected;
  };
  const ZIntRect hd{0, 0, 1920, 1080};
  const Case cases[] = {
      {0, hd, {{0, 960, 0, true}}},
      {1, hd, {{0, 0, 540, true}}},
      {2, hd, {{0, 1919, 540, true}}},
      {7, hd, {{0, 1919, 540, true}}},
      {3, hd, {{0, 960, 1079, true}, {0, 960, 1078, true}, {0, 960, 1079, true}}},
      {1, {0, 0, 801, 601}, {{0, 0, 300, true}}},
      {3, {}, {{0, 0, -1, true}, {0, 0, -2, true}, {0, 0, -1, true}}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<RecordingConnection> connection(new RecordingConnection());
    ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
    renderer->setDesktopRect(c.desktop);
    connection->setRenderer(renderer.get());
    EXPECT_EQ(connection->movePointerToEdge(c.edge), 0);
    EXPECT_EQ(connection->pointerEvents(), c.expected) << "edge " << c.edge;
  }
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  renderer->setDesktopRect(hd);
  m_connection->setRenderer(renderer.get());
  m_connection->failEvent(2);
  EXPECT_EQ(m_connection->movePointerToEdge(3), kWriteFailed);
  EXPECT_EQ(m_connection->pointerEvents().size(), 1u) << "the first failure ends the moves";
}

TEST_F(CYRemoteConnectionKeys, ReleasingAllKeysEmptiesBothLists) {
  m_connection->releaseAllKeys();
  EXPECT_TRUE(m_connection->takeKeys().empty());
  EXPECT_EQ(m_connection->pressedModifiers()->count(), 0u);
  ZSmartPtr<ZArray> both = ZArray::createWithObjects(zString("modifier_shift"), zString("modifier_alt"));
  ASSERT_EQ(m_connection->setPressedModifiers(both.get()), 0);
  m_connection->takeKeys();
  m_connection->failEvent(1);
  m_connection->releaseAllKeys();
  EXPECT_EQ(m_connection->takeKeys(), (std::vector<KeyEvent>{{kAltL, false}})) << "a failure stops nothing";
  EXPECT_EQ(m_connection->pressedModifiers()->count(), 0u);
  EXPECT_FALSE(m_connection->isModifierPressed(zString("modifier_shift").get()));
  m_connection->releaseAllKeys();
  EXPECT_TRUE(m_connection->takeKeys().empty());
}

TEST_F(CYRemoteConnectionKeys, PressedModifiersIsACopy) {
  ASSERT_EQ(m_connection->setModifierPressed(zString("modifier_ctrl").get(), true), 0);
  ZSmartPtr<ZArray> copy = m_connection->pressedModifiers();
  ASSERT_EQ(m_connection->setModifierPressed(zString("modifier_ctrl").get(), false), 0);
  EXPECT_EQ(names(copy.get()), (std::vector<std::string>{"modifier_ctrl"}));
}

TEST_F(CYRemoteConnectionKeys, AndroidKeysAreTypedByTheirKeysym) {
  EXPECT_EQ(m_connection->sendAndroidKey(29, 0, zString("a").get(), true), 0);
  // Key code 0: the Linux scan code of Enter.
  EXPECT_EQ(m_connection->sendAndroidKey(0, 28, nullptr, false), 0);
  EXPECT_EQ(m_connection->m_typed, (std::vector<KeyEvent>{{'a', true}, {0xFF0D, false}}));
  EXPECT_LT(m_connection->sendAndroidKey(0, 0, nullptr, true), 0);
  EXPECT_LT(m_connection->sendAndroidKey(100000, 0, nullptr, true), 0);
  EXPECT_EQ(m_connection->m_typed.size(), 2u);
}

TEST(CYRemoteConnectionKeysyms, SpecialKeysymsAreExactlyTheListedOnes) {
  std::vector<uint32_t> special = {0x20, 0xFF08, 0xFF09, 0xFF0D, 0xFF13, 0xFF14, 0xFF1B, 0xFF61,
                                   0xFF63, 0xFF6A, 0xFF7F, 0xFF8D, 0xFFFF};
  for (uint32_t keysym = 0xFF50; keysym <= 0xFF58; ++keysym) special.push_back(keysym);
  for (uint32_t keysym = 0xFFBE; keysym <= 0xFFD5; ++keysym) special.push_back(keysym);
  for (uint32_t keysym = 0; keysym <= 0x1FFFF; ++keysym) {
    const bool listed = std::find(special.begin(), special.end(), keysym) != special.end();
    EXPECT_EQ(CYRemoteConnection::isSpecialKeysym(keysym), listed) << std::hex << keysym;
  }
  EXPECT_FALSE(CYRemoteConnection::isSpecialKeysym(0x1000FF08));
}

}  // namespace
