// The viewer's keyboard input over a recording connection: the hidden
// field's changes as BackSpaces and text, Return, failures, the modifier
// latches, the panels' and the extended keyboard's keys, hardware keys with
// their repeat on the virtual clock, and nothing typed while reconnecting.

#include <map>

#include "app/settings/RFBSettings.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UITextInputMode.h"
#include "tests/viewerkeys/KeysTestSupport.h"

namespace viewerkeys_test {
namespace {

using Calls = std::vector<KeyCall>;
using Modifier = CYViewer::Modifier;

KeyCall backspace() { return named("backspace"); }

class ViewerKeysTest : public KeysTest {
 protected:
  RFBSettings* settings() const { return zCastBorrowed<RFBSettings>(m_connection->record()); }
  void setHost(const char* hostOS) {
    m_connection->record()->setObjectForKey(zString(hostOS).get(), zString("hostOS").get());
  }
  void latch(Modifier modifier) {
    m_viewer->toggleModifier(modifier, false);
    m_connection->calls.clear();
  }
};

TEST_F(ViewerKeysTest, TheFieldHoldsOneSpaceAndTypesPlainly) {
  UITextField* typing = m_viewer->textField();
  EXPECT_EQ(UIDriver::text(typing->text().get()), " ");
  EXPECT_EQ(UIDriver::text(m_viewer->previousText().get()), " ");
  EXPECT_EQ(typing->autocorrectionType(), UITextAutocorrectionType::kNo);
  EXPECT_EQ(typing->autocapitalizationType(), UITextAutocapitalizationType::kNone);
  EXPECT_TRUE(typing->isHidden());
}

TEST_F(ViewerKeysTest, ALetterIsTextAndDeletingItAndTheSpaceIsOneBackSpaceEach) {
  UITextField* typing = field();
  ASSERT_TRUE(typing->insertTextUTF8("a"));
  EXPECT_EQ(m_connection->calls, Calls{text("a")});
  ASSERT_TRUE(typing->deleteBackward());
  ASSERT_TRUE(typing->deleteBackward());
  EXPECT_EQ(m_connection->calls, (Calls{text("a"), backspace(), backspace()}));
  EXPECT_EQ(UIDriver::text(typing->text().get()), " ") << "the space comes back";
  EXPECT_EQ(UIDriver::text(m_viewer->previousText().get()), " ");
  EXPECT_FALSE(tooltipShown());
}

TEST_F(ViewerKeysTest, TextGoesInTheInputModesLanguage) {
  UITextInputMode::currentInputMode()->setPrimaryLanguage(zString("de-DE").get());
  ASSERT_TRUE(field()->insertTextUTF8("ß"));
  EXPECT_EQ(m_connection->calls, Calls{text("ß", "de-DE")});
}

TEST_F(ViewerKeysTest, AWordReplacedByAnEmojiIsOneBackSpacePerCharacter) {
  UITextField* typing = field();
  ASSERT_TRUE(typing->insertTextUTF8("héllo"));
  m_connection->calls.clear();
  typing->setSelectedRange({1, 5});
  ASSERT_TRUE(typing->insertTextUTF8("😀"));
  Calls expected(5, backspace());
  expected.push_back(text("😀"));
  EXPECT_EQ(m_connection->calls, expected);
  // Another emoji with the same first UTF-16 unit takes the old one whole.
  m_connection->calls.clear();
  typing->setSelectedRange({1, 2});
  ASSERT_TRUE(typing->insertTextUTF8("😃"));
  EXPECT_EQ(m_connection->calls, (Calls{backspace(), text("😃")}));
}

TEST_F(ViewerKeysTest, ACmdLatchSurvivesASpaceAndOtherTextReleasesTheLeftLatches) {
  UITextField* typing = field();
  latch(Modifier::kCmd);
  ASSERT_TRUE(typing->insertTextUTF8(" "));
  EXPECT_EQ(m_connection->calls, Calls{text(" ")});
  EXPECT_TRUE(m_viewer->isModifierLatched(Modifier::kCmd));
  latch(Modifier::kAltRight);
  ASSERT_TRUE(typing->insertTextUTF8("x"));
  EXPECT_EQ(m_connection->calls, (Calls{text("x"), modifier("modifier_cmd", false)}));
  EXPECT_FALSE(m_viewer->isModifierLatched(Modifier::kCmd));
  EXPECT_TRUE(m_viewer->isModifierLatched(Modifier::kAltRight)) << "right-hand latches stay";
}

TEST_F(ViewerKeysTest, AFailedSendIsToldAndKeepsTheLatches) {
  struct Case {
    const char* serverType;
    const char* tooltip;
  };
  for (const Case& c :
       {Case{"other", "Failed to send key to the server"},
        Case{"apple",
             "Failed to send key to server, please check keyboard layout in server settings or use keyboard "
             "through clipboard mode"}}) {
    SCOPED_TRACE(c.serverType);
    settings()->setServerType(zString(c.serverType).get());
    UITextField* typing = field();
    ASSERT_TRUE(typing->insertTextUTF8("ab"));
    latch(Modifier::kShift);
    // Only the first of the two sends fails: the failure is still told.
    m_connection->answer = [](const KeyCall& call) { return call.kind == "named" ? -1 : 0; };
    typing->setSelectedRange({2, 1});
    ASSERT_TRUE(typing->insertTextUTF8("c"));
    EXPECT_EQ(m_connection->calls, (Calls{backspace(), text("c")}));
    m_driver.advance(0.3);
    EXPECT_EQ(tooltip(), c.tooltip);
    EXPECT_TRUE(m_viewer->isModifierLatched(Modifier::kShift));
    EXPECT_EQ(UIDriver::text(m_viewer->previousText().get()), " ac") << "the change is not sent again";
    m_connection->answer = nullptr;
    m_viewer->toggleModifier(Modifier::kShift, false);
    m_viewer->resetTextField();
    m_driver.advance(2);
  }
}

TEST_F(ViewerKeysTest, ReturnIsTheEnterKeyAndAFailureIsTold) {
  UITextField* typing = field();
  EXPECT_FALSE(typing->pressReturn());
  EXPECT_EQ(m_connection->calls, Calls{named("enter")});
  m_connection->answer = [](const KeyCall&) { return -1; };
  typing->pressReturn();
  m_driver.advance(0.3);
  EXPECT_EQ(tooltip(), "Failed to send key to the server");
}

TEST_F(ViewerKeysTest, LatchesAreMirroredByNameWithTheirTooltips) {
  struct Case {
    Modifier modifier;
    const char* name;
    const char* tooltip;
  };
  const Case cases[] = {
      {Modifier::kShift, "modifier_shift", "Shift activated"},
      {Modifier::kShiftRight, "modifier_shift_right", "Right shift activated"},
      {Modifier::kAlt, "modifier_alt", "Alt activated"},
      {Modifier::kAltRight, "modifier_alt_right", "Right Alt activated"},
      {Modifier::kCtrl, "modifier_ctrl", "Ctrl activated"},
      {Modifier::kCtrlRight, "modifier_ctrl_right", "Right ctrl activated"},
      {Modifier::kCmd, "modifier_cmd", "Cmd activated"},
      {Modifier::kCmdRight, "modifier_cmd_right", "Right cmd activated"},
      {Modifier::kWin, "modifier_win", "Win key activated"},
      {Modifier::kWinRight, "modifier_win_right", "Right win key activated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_connection->calls.clear();
    m_viewer->toggleModifier(c.modifier, true);
    m_driver.advance(0.3);
    EXPECT_EQ(tooltip(), c.tooltip);
    m_viewer->toggleModifier(c.modifier, true);
    EXPECT_EQ(m_connection->calls, (Calls{modifier(c.name, true), modifier(c.name, false)}));
    m_viewer->hideTooltip(false);
  }
}

TEST_F(ViewerKeysTest, ReleasingUnlatchesTheLeftOnesInOrder) {
  for (Modifier m : {Modifier::kWin, Modifier::kCmd, Modifier::kShift, Modifier::kShiftRight, Modifier::kCtrl}) {
    m_viewer->toggleModifier(m, false);
  }
  m_connection->calls.clear();
  m_viewer->releaseModifiers();
  EXPECT_EQ(m_connection->calls, (Calls{modifier("modifier_shift", false), modifier("modifier_ctrl", false),
                                        modifier("modifier_cmd", false), modifier("modifier_win", false)}));
  EXPECT_TRUE(m_viewer->isModifierLatched(Modifier::kShiftRight));
}

TEST_F(ViewerKeysTest, EndingTheTypingUnlatchesShiftOnly) {
  field();
  for (Modifier m : {Modifier::kShift, Modifier::kShiftRight, Modifier::kAlt}) m_viewer->toggleModifier(m, false);
  m_viewer->extKeyboard();
  ASSERT_TRUE(m_viewer->extKeyboard()->isShiftHighlight());
  ASSERT_TRUE(m_viewer->textField()->resignFirstResponder());
  EXPECT_FALSE(m_viewer->isModifierLatched(Modifier::kShift));
  EXPECT_FALSE(m_viewer->isModifierLatched(Modifier::kShiftRight));
  EXPECT_TRUE(m_viewer->isModifierLatched(Modifier::kAlt));
  EXPECT_FALSE(m_viewer->extKeyboard()->isShiftHighlight());
}

TEST_F(ViewerKeysTest, PanelKeysSwitchKeyboardsLatchOrGoAsNamedKeys) {
  m_viewer->panelKeyEvent(zString("show_keyb").get());
  EXPECT_TRUE(m_viewer->isKeyboardActive());
  EXPECT_TRUE(m_viewer->isSystemKeyboardChosen());
  m_viewer->panelKeyEvent(zString("show_extkeyb").get());
  EXPECT_TRUE(m_viewer->isKeyboardActive());
  EXPECT_TRUE(m_viewer->isExtKeyboardChosen());
  EXPECT_FALSE(m_viewer->isSystemKeyboardChosen());
  m_viewer->panelKeyEvent(zString("show_extkeyb").get());
  EXPECT_FALSE(m_viewer->isKeyboardActive());
  m_viewer->panelKeyEvent(zString("rightmiddle").get());
  EXPECT_EQ(m_viewer->rightMiddleMode(), CYViewer::kRightMiddleRight);
  m_connection->calls.clear();
  m_viewer->panelKeyEvent(zString("ctrl").get());
  m_driver.advance(0.3);
  EXPECT_EQ(tooltip(), "Ctrl activated");
  m_viewer->panelKeyEvent(zString("XK_Left").get());
  m_viewer->panelKeyEvent(zString("escape").get());
  EXPECT_EQ(m_connection->calls, (Calls{modifier("modifier_ctrl", true), named("XK_Left"), named("escape")}))
      << "a panel key keeps the latch";
}

TEST_F(ViewerKeysTest, TheSettingsKeepTheKeyboardsAwayAndBringTheSameOneBack) {
  EXPECT_EQ(m_viewer->hideKeyboard(), 0);
  m_viewer->toggleExtKeyboard();
  EXPECT_EQ(m_viewer->hideKeyboard(), 2);
  EXPECT_FALSE(m_viewer->isKeyboardActive());
  m_viewer->restoreKeyboard(2);
  EXPECT_TRUE(m_viewer->isExtKeyboardChosen());
  m_viewer->toggleKeyboard();
  EXPECT_TRUE(m_viewer->isSystemKeyboardChosen()) << "the swap keeps the field editing";
  EXPECT_TRUE(m_viewer->isKeyboardActive());
  EXPECT_EQ(m_viewer->hideKeyboard(), 1);
  m_viewer->restoreKeyboard(1);
  EXPECT_TRUE(m_viewer->isSystemKeyboardChosen());
  EXPECT_TRUE(m_viewer->isKeyboardActive());
}

TEST_F(ViewerKeysTest, ExtendedKeysGoInTheLanguageAndReleaseTheLatchesButForTabSwitching) {
  CYExtKeyboardView* keys = m_viewer->extKeyboard();
  EXPECT_EQ(keys->keymapType(), 1) << "not a Mac";
  latch(Modifier::kCtrl);
  m_viewer->extKeyboardViewKeyPressed(keys, zString("F5").get());
  EXPECT_EQ(m_connection->calls, (Calls{named("F5", "en-US"), modifier("modifier_ctrl", false)}));
  latch(Modifier::kAlt);
  m_viewer->extKeyboardViewKeyPressed(keys, zString("tab").get());
  EXPECT_EQ(m_connection->calls, Calls{named("tab", "en-US")});
  EXPECT_TRUE(m_viewer->isModifierLatched(Modifier::kAlt)) << "Alt-Tab goes on";
  m_viewer->toggleModifier(Modifier::kAlt, false);
  m_connection->calls.clear();
  latch(Modifier::kCtrl);
  m_viewer->extKeyboardViewKeyPressed(keys, zString("tab").get());
  EXPECT_FALSE(m_viewer->isModifierLatched(Modifier::kCtrl));
  m_connection->calls.clear();
  m_viewer->extKeyboardViewKeyPressed(keys, zString("shift").get());
  EXPECT_EQ(m_connection->calls, Calls{modifier("modifier_shift", true)});
  EXPECT_TRUE(keys->isShiftHighlight());
}

TEST_F(ViewerKeysTest, ClipboardKeysInKeyboardThroughClipboardModeOnlyExplain) {
  settings()->setAppleKeyboardModeSendClipboard(true);
  CYExtKeyboardView* keys = m_viewer->extKeyboard();
  m_viewer->extKeyboardViewKeyPressed(keys, zString("copy").get());
  m_driver.advance(0.5);
  const std::optional<UIDriver::Alert> alert = m_driver.alert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "Clipboard keys");
  EXPECT_EQ(alert->message,
            "You are using keyboard through clipboard mode. In this mode, keyboard buttons which correspond to "
            "international characters are sent via clipboard, so system clipboard is unavailable");
  EXPECT_EQ(alert->actions, std::vector<std::string>{"Cancel"});
  EXPECT_EQ(m_connection->calls, Calls{});
}

TEST_F(ViewerKeysTest, TheExtendedKeyboardOfAMacHostHasTheMacKeys) {
  setHost("macosx");
  EXPECT_EQ(m_viewer->extKeyboard()->keymapType(), 0);
}

TEST_F(ViewerKeysTest, TheExtendedKeyboardSpansTheScreen) {
  const ZRect screen = UIScreen::mainScreen()->bounds();
  EXPECT_TRUE(ZRect::isEqual(m_viewer->extKeyboard()->frame(), {0, 0, screen.width, 250}));
  EXPECT_TRUE(ZRect::isEqual(CYViewer::extKeybFrame(4), {0, 0, screen.height, 250}));
  UIHostSettings::setCurrent(UIHostSettings::phone());
  EXPECT_EQ(CYViewer::extKeybFrame(1).height, 150);
  UIHostSettings::setCurrent(UIHostSettings::pad());
}

// --- Hardware keys

TEST_F(ViewerKeysTest, AHardwareKeyIsItsKeysymWithItsCharacters) {
  key(4, true, "a");
  key(4, false, "a");
  EXPECT_EQ(m_connection->calls, (Calls{keysym(0x61, true, "a"), keysym(0x61, false, "a")}));
  EXPECT_TRUE(m_viewer->isKeyboardActive()) << "the keyboard comes up";
  m_connection->calls.clear();
  // The platform's names of special keys type nothing themselves.
  press(82, "UIKeyInputUpArrow");
  EXPECT_EQ(m_connection->calls, (Calls{keysym(0xFF52, true), keysym(0xFF52, false)}));
}

TEST_F(ViewerKeysTest, WhatThePlatformTypesForAHardwareKeyIsNeverSent) {
  UITextField* typing = field();
  key(4, true, "a");
  ASSERT_TRUE(typing->insertTextUTF8("a"));
  key(4, false, "a");
  m_driver.advance(0.2);
  EXPECT_FALSE(m_viewer->isIgnoringEntry());
  ASSERT_TRUE(typing->insertTextUTF8("b"));
  EXPECT_EQ(m_connection->calls, (Calls{keysym(0x61, true, "a"), keysym(0x61, false, "a"), text("b")}));
}

TEST_F(ViewerKeysTest, CapsLockGoesWithTheKeysOwnDirectionAndTheLockState) {
  key(57, true, nullptr, kUIKeyModifierAlphaShift);
  key(57, false, nullptr, kUIKeyModifierAlphaShift);
  EXPECT_EQ(m_connection->calls, (Calls{{"caps", "force", 1, true, ""}, {"caps", "force", 1, false, ""}}));
}

TEST_F(ViewerKeysTest, HardwareModifiersMoveTheLatchesAndGUIFollowsTheHost) {
  struct Case {
    const char* hostOS;
    uint32_t usage;
    Modifier modifier;
    const char* name;
  };
  const Case cases[] = {
      {"macosx", 227, Modifier::kCmd, "modifier_cmd"},
      {"macosx", 231, Modifier::kCmdRight, "modifier_cmd_right"},
      {"windows", 227, Modifier::kWin, "modifier_win"},
      {"linux", 231, Modifier::kWinRight, "modifier_win_right"},
      {"linux", 224, Modifier::kCtrl, "modifier_ctrl"},
      {"linux", 225, Modifier::kShift, "modifier_shift"},
      {"linux", 226, Modifier::kAlt, "modifier_alt"},
      {"macosx", 228, Modifier::kCtrlRight, "modifier_ctrl_right"},
      {"linux", 229, Modifier::kShiftRight, "modifier_shift_right"},
      {"linux", 230, Modifier::kAltRight, "modifier_alt_right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setHost(c.hostOS);
    m_connection->calls.clear();
    key(c.usage, true);
    EXPECT_TRUE(m_viewer->isModifierLatched(c.modifier));
    key(c.usage, true);
    key(c.usage, false);
    EXPECT_FALSE(m_viewer->isModifierLatched(c.modifier));
    EXPECT_EQ(m_connection->calls, (Calls{modifier(c.name, true), modifier(c.name, false)})) << "a second down holds";
  }
}

TEST_F(ViewerKeysTest, SpaceWithCtrlLatchedSendsNothing) {
  press(44, " ");
  key(224, true);
  press(44, " ");
  key(224, false);
  press(40, "\r");
  EXPECT_EQ(m_connection->calls,
            (Calls{keysym(0x20, true), keysym(0x20, false), modifier("modifier_ctrl", true),
                   modifier("modifier_ctrl", false), keysym(0xFF0D, true), keysym(0xFF0D, false)}));
}

TEST_F(ViewerKeysTest, AHeldKeyRepeatsAfterHalfASecondEveryTenthUntilReleased) {
  key(4, true, "a");
  m_driver.advance(0.49);
  EXPECT_EQ(m_connection->calls.size(), 1u) << "no repeat yet";
  m_driver.advance(0.32);
  const KeyCall up = keysym(0x61, false, "a");
  const KeyCall down = keysym(0x61, true, "a");
  EXPECT_EQ(m_connection->calls, (Calls{down, up, down, up, down, up, down, up, down})) << "at 0.5, 0.6, 0.7 and 0.8 s";
  key(4, false, "a");
  m_connection->calls.clear();
  m_driver.advance(1);
  EXPECT_EQ(m_connection->calls, Calls{});
}

TEST_F(ViewerKeysTest, AnotherKeyStopsTheFirstKeysRepeatAndASecondDownRestartsIt) {
  key(4, true, "a");
  m_driver.advance(0.3);
  key(5, true, "b");
  m_connection->calls.clear();
  m_driver.advance(0.55);
  const KeyCall up = keysym(0x62, false, "b");
  const KeyCall down = keysym(0x62, true, "b");
  EXPECT_EQ(m_connection->calls, (Calls{up, down})) << "only b, once, at 0.5 s after it";
  // The same key down again waits afresh, and one repeat runs, not two.
  key(5, true, "b");
  m_connection->calls.clear();
  m_driver.advance(0.65);
  EXPECT_EQ(m_connection->calls, (Calls{up, down, up, down}));
  key(5, false, "b");
  key(4, false, "a");
}

TEST_F(ViewerKeysTest, LeavingTheScreenOrStoppingEndsTheRepeat) {
  key(4, true, "a");
  m_viewer->viewWillDisappear(false);
  m_connection->calls.clear();
  m_driver.advance(1);
  EXPECT_EQ(m_connection->calls, Calls{});
  key(4, true, "a");
  m_viewer->stop(nullptr);
  m_connection->calls.clear();
  m_driver.advance(1);
  EXPECT_EQ(m_connection->calls, Calls{});
}

TEST_F(ViewerKeysTest, NothingIsTypedWhileReconnectingNorLater) {
  UITextField* typing = field();
  key(4, true, "a");
  reconnecting(true);
  m_connection->calls.clear();
  // The key's release is not heard; its repeat must not run on regardless.
  key(4, false, "a");
  key(5, true, "b");
  ASSERT_TRUE(typing->insertTextUTF8("typed"));
  EXPECT_FALSE(typing->pressReturn());
  m_driver.advance(1);
  EXPECT_EQ(m_connection->calls, Calls{});
  reconnecting(false);
  m_driver.advance(1);
  EXPECT_EQ(m_connection->calls, Calls{}) << "no repeat after the reconnect";
  ASSERT_TRUE(typing->insertTextUTF8("x"));
  EXPECT_EQ(m_connection->calls, Calls{text("x")}) << "what came in while reconnecting stays unsent";
}

// Every HID usage a hardware key may have, against the table typed out here
// apart from the implementation: usage → keysym.
std::map<uint32_t, int64_t> hardwareTable() {
  std::map<uint32_t, int64_t> table;
  for (uint32_t i = 0; i < 26; ++i) table[4 + i] = 0x61 + i;
  for (uint32_t i = 0; i < 9; ++i) table[30 + i] = 0x31 + i;
  table[39] = 0x30;
  const std::pair<uint32_t, int64_t> single[] = {{40, 0xFF0D},
                                                 {41, 0xFF1B},
                                                 {42, 0xFF08},
                                                 {43, 0xFF09},
                                                 {44, 0x20},
                                                 {45, 0x2D},
                                                 {46, 0x3D},
                                                 {47, 0x5B},
                                                 {48, 0x5D},
                                                 {49, 0x5C},
                                                 {51, 0x3B},
                                                 {52, 0x27},
                                                 {53, 0x60},
                                                 {54, 0x2C},
                                                 {55, 0x2E},
                                                 {56, 0x2F},
                                                 {57, 0xFFE5},
                                                 {74, 0xFF50},
                                                 {75, 0xFF55},
                                                 {76, 0xFFFF},
                                                 {77, 0xFF57},
                                                 {78, 0xFF56},
                                                 {79, 0xFF53},
                                                 {80, 0xFF51},
                                                 {81, 0xFF54},
                                                 {82, 0xFF52},
                                                 {83, 0xFF7F},
                                                 {84, 0xFFAF},
                                                 {85, 0xFFAA},
                                                 {86, 0xFFAD},
                                                 {87, 0xFFAB},
                                                 {98, 0xFFB0},
                                                 {100, 0xA4},
                                                 // The keypad's Enter and decimal point as the keys they are, which
                                                 // every kind of server knows: Linefeed and KP_Separator reach neither
                                                 // an Apple nor a Windows server, and X types a comma for the latter.
                                                 {88, 0xFF8D},
                                                 {99, 0xFFAE}};
  for (const auto& [usage, value] : single) table[usage] = value;
  for (uint32_t i = 0; i < 12; ++i) table[58 + i] = 0xFFBE + i;
  for (uint32_t i = 0; i < 9; ++i) table[89 + i] = 0xFFB1 + i;
  return table;
}

TEST_F(ViewerKeysTest, EveryHardwareUsageGivesItsKeysymOrNothing) {
  const std::map<uint32_t, int64_t> table = hardwareTable();
  ASSERT_EQ(table.size(), 92u);
  for (uint32_t usage = 0; usage < 256; ++usage) {
    if (usage == 57 || (usage >= 224 && usage <= 231)) continue;
    m_connection->calls.clear();
    press(usage);
    SCOPED_TRACE(usage);
    const auto found = table.find(usage);
    if (found == table.end()) {
      EXPECT_EQ(m_connection->calls, Calls{});
    } else {
      EXPECT_EQ(m_connection->calls, (Calls{keysym(found->second, true), keysym(found->second, false)}));
    }
  }
  // A usage past 16 bits is no key of the table, whatever its low bits.
  m_connection->calls.clear();
  press(0x10004);
  EXPECT_EQ(m_connection->calls, Calls{});
}

}  // namespace
}  // namespace viewerkeys_test
