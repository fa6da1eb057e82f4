#include "tests/viewerkeys/KeysTestSupport.h"

#include <ostream>

#include "app/app-settings/CYAppSettings.h"
#include "app/viewer-scene/CYGLNotifier.h"
#include "app/viewer-scene/CYGLRenderer.h"
#include "graphics/ZGLTextLabel.h"
#include "platform/UIKit/UITextInputMode.h"

namespace viewerkeys_test {

void PrintTo(const KeyCall& call, std::ostream* out) {
  *out << call.kind << " \"" << call.text << "\" " << std::hex << call.value << std::dec
       << (call.down ? " down" : " up") << " [" << call.language << "]";
}

KeyCall named(const char* name, const char* language) { return {"named", name, 0, false, language}; }
KeyCall text(const char* typed, const char* language) { return {"text", typed, 0, false, language}; }
KeyCall keysym(int64_t value, bool down, const char* characters) { return {"keysym", characters, value, down, ""}; }
KeyCall modifier(const char* name, bool pressed) { return {"modifier", name, 0, pressed, ""}; }

void KeysTest::SetUp() {
  CYAppSettings::appSettings()->setIsTouchpadMode(false);
  UITextInputMode::currentInputMode()->setPrimaryLanguage(zString("en-US").get());
  m_connection = zNew<KeyRecordingConnection>();
  m_info = CYRemoteConnectionInfo::create(m_connection.get());
  m_viewer = CYViewer::create(m_connection.get(), m_info.get(), nullptr);
  m_driver.show(m_viewer.get());
  m_driver.advance(0.05);
}

void KeysTest::TearDown() {
  if (m_viewer) m_viewer->stop(nullptr);
  m_driver.window()->setRootViewController(nullptr);
  m_driver.pump();
  m_viewer = nullptr;
}

void KeysTest::key(uint32_t usage, bool down, const char* chars, uint32_t flags) {
  const ZSmartPtr<ZString> typed = chars ? zString(chars) : nullptr;
  EXPECT_FALSE(m_viewer->didReceivePhysicalKeyboardEvent(down, usage, flags, typed.get(), typed.get(), typed.get()))
      << "the toolkit gets every key as well";
}

UITextField* KeysTest::field() {
  if (!m_viewer->isKeyboardActive()) m_viewer->toggleKeyboard();
  m_connection->calls.clear();
  return m_viewer->textField();
}

std::string KeysTest::tooltip() const {
  CYGLNotifier* notifier = m_viewer->rendererView()->renderer()->tooltip();
  const ZString* shown = notifier ? notifier->textLabel()->text() : nullptr;
  return shown ? zUTF8(shown) : "";
}

bool KeysTest::tooltipShown() const {
  CYGLNotifier* notifier = m_viewer->rendererView()->renderer()->tooltip();
  return notifier && notifier->visibleCommitted();
}

void KeysTest::reconnecting(bool on) {
  if (on) {
    m_connection->willReconnect().fire(m_connection.get(), nullptr);
  } else {
    m_connection->didReconnect().fire(m_connection.get());
  }
  m_driver.pump();
  ASSERT_EQ(m_viewer->isReconnecting(), on);
  // The reconnect screen's spinner would be drawn at every step of the
  // clock; only the keys matter here.
  if (on) {
    m_viewer->pauseRender();
  } else {
    m_viewer->resumeRender();
  }
}

}  // namespace viewerkeys_test
