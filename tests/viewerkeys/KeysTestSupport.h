#pragma once
// The viewer's keyboard input in the headless host over a connection that
// records every key operation the viewer asks of it, with the answer each
// kind of operation gives chosen by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/viewer/CYViewer.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/StubRemoteConnection.h"
#include "tests/support/UIDriver.h"

namespace viewerkeys_test {

// One key operation as the connection received it.
struct KeyCall {
  std::string kind;   // "named", "text", "keysym", "modifier", "caps"
  std::string text;   // the name, the text, a keysym's characters or the modifier name
  int64_t value = 0;  // a keysym, or the caps-lock state
  bool down = false;  // a keysym's or caps lock's direction, a modifier's state
  std::string language;
  bool operator==(const KeyCall&) const = default;
};
void PrintTo(const KeyCall& call, std::ostream* out);

KeyCall named(const char* name, const char* language = "");
KeyCall text(const char* typed, const char* language = "en-US");
KeyCall keysym(int64_t value, bool down, const char* characters = "");
KeyCall modifier(const char* name, bool pressed);

class KeyRecordingConnection final : public StubRemoteConnection {
 public:
  static constexpr char kClassName[] = "KeyRecordingConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<KeyRecordingConnection, StubRemoteConnection>(this, name);
  }

  std::vector<KeyCall> calls;
  // What each kind of call answers; 0 unless set.
  std::function<int32_t(const KeyCall&)> answer;
  // Every BackSpace and text, for the typing model.
  std::function<void(const KeyCall&)> typed;

  int32_t sendNamedKey(ZString* name, ZString* layout) override {
    return note({"named", zUTF8(name), 0, false, zUTF8(layout)});
  }
  int32_t sendText(ZString* text, ZString* layout) override {
    return note({"text", zUTF8(text), 0, false, zUTF8(layout)});
  }
  int32_t typeKeysym(uint32_t keysym, ZString* characters, bool down, bool) override {
    return note({"keysym", zUTF8(characters), keysym, down, ""});
  }
  int32_t setModifierPressed(ZString* name, bool pressed) override {
    return note({"modifier", zUTF8(name), 0, pressed, ""});
  }
  int32_t setCapsLock(bool down, bool locked, bool force) override {
    return note({"caps", force ? "force" : "", locked, down, ""});
  }

 private:
  int32_t note(const KeyCall& call) {
    calls.push_back(call);
    if (typed) typed(call);
    return answer ? answer(call) : 0;
  }
};

// The viewer on screen over a recording connection.
class KeysTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A key going down or up as the application object hands it over.
  void key(uint32_t usage, bool down, const char* chars = nullptr, uint32_t flags = 0);
  void press(uint32_t usage, const char* chars = nullptr) {
    key(usage, true, chars);
    key(usage, false, chars);
  }
  // The field with the keyboard up, and the calls so far forgotten.
  UITextField* field();
  std::string tooltip() const;
  bool tooltipShown() const;
  void reconnecting(bool on);

  UIDriver m_driver{UIHostSettings::pad()};
  ZSmartPtr<KeyRecordingConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  ZSmartPtr<CYViewer> m_viewer;
};

}  // namespace viewerkeys_test
