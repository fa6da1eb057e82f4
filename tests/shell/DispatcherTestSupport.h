#pragma once
// The dispatcher in the headless host: a scene whose main controller is the
// window's root, the dispatcher over a test server list, and what the tests
// of its alerts, prompts and screens read and tap.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/shell/CYDispatcher.h"
#include "foundation/ZUserDefaults.h"
#include "platform/UIKit/UIFormDriver.h"
#include "platform/UIKit/UINavigationController.h"
#include "tests/shell/FlowWalk.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/UIDriver.h"
#include "tests/support/XvncPeer.h"

namespace shell_test {

class DispatcherTest : public testing::Test {
 protected:
  void SetUp() override {
    // The tutorial is the session tests' own business.
    ZUserDefaults::shared()->setObjectForKey(ZNumber::trueNumber().get(),
                                             zString(CYDispatcher::kTutorialShownKey).get());
    CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
    CYAppSettings::appSettings()->setSyncClipboardByDefault(true);
    m_driver.show(m_scene->mainController().get());
    m_dispatcher = CYDispatcher::create(m_list.list(), m_scene.get());
  }
  void TearDown() override {
    ScriptedConnection::s_onStart = nullptr;
    m_dispatcher->stopViewerAnimated(false);
    m_dispatcher = nullptr;
    m_driver.pump();
  }

  // Runs until the condition holds, checking on the way that the dispatcher
  // never has two alerts up.
  bool runUntil(const std::function<bool()>& condition) {
    bool twoAlerts = false;
    const bool held = m_driver.runUntil([&] {
      twoAlerts = twoAlerts || m_driver.alertsPresented() > 1;
      return condition();
    });
    EXPECT_FALSE(twoAlerts) << "two alerts were presented at once";
    return held;
  }
  bool alertIs(const char* title, const char* message) {
    const std::optional<UIDriver::Alert> alert = m_driver.alert();
    return alert && alert->title == title && alert->message == message;
  }
  ZSmartPtr<ScriptedConnection> scripted() {
    const ZSmartPtr<CYServerConnection> server = m_dispatcher->activeConnection();
    return server ? zCast<ScriptedConnection>(server->connection()) : nullptr;
  }

  // Connects and waits for the connection with its alert on screen.
  ZSmartPtr<ScriptedConnection> connectScripted(RFBServerSettings* record, uint32_t options = 0) {
    m_dispatcher->connect(record, options);
    if (!runUntil([&] { return m_dispatcher->hasActiveConnection() && m_driver.alert(); })) return nullptr;
    return scripted();
  }
  // Fires the state's event from a thread of its own, as a session would.
  void fire(ScriptedConnection* connection, int32_t state, int64_t index) {
    std::thread([&] { connection->fireFor(state, index); }).join();
  }
  CYSettingsController* editor() const { return FlowWalk::editorOnScreen(m_driver); }
  // Fills the form on screen and taps Done: texts are typed into the rows of
  // their keys, other values (a choice, a switch) set in the form.
  void finishForm(const std::map<std::string, ZSmartPtr<ZObject>>& values) {
    CYSettingsController* form = editor();
    ASSERT_TRUE(form) << testing::PrintToString(m_driver.presentedClasses());
    for (const auto& [key, value] : values) {
      const ZString* typed = zCastBorrowed<ZString>(value.get());
      if (!typed) form->settings()->setObjectForKey(value.get(), zString(key).get());
    }
    form->reloadModel(true);
    for (const auto& [key, value] : values) {
      const ZString* typed = zCastBorrowed<ZString>(value.get());
      if (!typed) continue;
      const std::optional<UIFormRow> row = FlowWalk::rowOfKey(form, key.c_str());
      ASSERT_TRUE(row) << "no row for " << key;
      const UIFormResult result = UIFormDriver(form->tableView()).typeInto(row->indexPath, text(typed).c_str());
      ASSERT_TRUE(result) << key << ": " << result.reason;
    }
    ASSERT_TRUE(m_driver.tapBarButton("Done"));
  }
  std::vector<std::string> answerNames(ScriptedConnection* connection) const { return connection->log.names(); }

  UIDriver m_driver;
  TestServerList m_list;
  ZSmartPtr<RootScene> m_scene = ZSmartPtr<RootScene>(new RootScene());
  ZSmartPtr<CYDispatcher> m_dispatcher;
};

class DispatcherXvncTest : public DispatcherTest {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    DispatcherTest::SetUp();
  }
  ZSmartPtr<RFBServerSettings> startPeer(XvncOptions::Security security) {
    XvncOptions options;
    options.security = security;
    if (!m_peer.start(options)) return nullptr;
    ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeVNC);
    record->setPort(static_cast<int32_t>(m_peer.port()));
    return record;
  }

  XvncPeer m_peer;
};

}  // namespace shell_test
