#pragma once
// Walking the connection flow against real peers in the headless host: the
// main loop run one event at a time with every alert on screen noted in
// order (so that a short-lived alert is never missed), and the credential
// form on screen filled as a person would, row by row.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsController.h"
#include "app/shell/CYDispatcher.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/UIKit/UIFormDriver.h"
#include "platform/UIKit/UINavigationController.h"
#include "tests/support/DispatcherScene.h"
#include "tests/support/UIDriver.h"

// A scene whose main controller is a plain controller, shown by the test as
// the window's root.
using RootScene = TestScene;

class FlowWalk {
 public:
  explicit FlowWalk(UIDriver& driver) : m_driver(driver) {}

  // Runs until the condition holds or the real time is over.
  bool until(const std::function<bool()>& condition, double realSeconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    const auto noted = [&] {
      note();
      return condition();
    };
    while (std::chrono::steady_clock::now() < end) {
      for (int turn = 0; turn < 8; ++turn) {
        ZMainLoop::main()->runFor(0);
        if (noted()) return true;
      }
      m_driver.clock()->advance(0.01);
      if (ZMainLoop::main()->runUntil(noted, 0.002)) return true;
    }
    return false;
  }
  // "title | message" of every alert seen on screen, in order.
  const std::vector<std::string>& alerts() const { return m_alerts; }
  void clearAlerts() {
    m_alerts.clear();
    m_last.clear();
  }
  bool saw(const std::string& alert) const {
    return std::find(m_alerts.begin(), m_alerts.end(), alert) != m_alerts.end();
  }

  CYSettingsController* editor() const { return editorOnScreen(m_driver); }
  // The session running with its screen up.
  static bool sessionRunning(CYDispatcher* dispatcher) {
    const ZSmartPtr<CYServerConnection> connection = dispatcher->activeConnection();
    const ZSmartPtr<CYViewer> viewer = dispatcher->viewer();
    return connection && connection->connectionState() == CYServerConnection::kStateRunning && viewer &&
           viewer->appearance() == UIAppearance::appeared;
  }
  // The credential form on screen, fully presented, or null.
  static CYSettingsController* editorOnScreen(const UIDriver& driver) {
    const std::vector<UIViewController*> stack = driver.presentedStack();
    if (stack.empty()) return nullptr;
    auto* navigation = static_cast<UINavigationController*>(stack.back()->castTo(UINavigationController::kClassName));
    if (!navigation || navigation->isBeingPresented() || !navigation->topViewController()) return nullptr;
    return static_cast<CYSettingsController*>(
        navigation->topViewController()->castTo(CYSettingsController::kClassName));
  }
  bool waitForEditor() {
    return until([&] { return editor() && editor()->appearance() == UIAppearance::appeared; });
  }
  // The row of the form that edits the key, on screen.
  static std::optional<UIFormRow> rowOfKey(CYSettingsController* form, const char* key) {
    const CYSettingsSections& sections = form->sections();
    for (uint64_t section = 0; section < sections.sectionCount(); ++section) {
      for (uint64_t row = 0; row < sections.rowCount(section); ++row) {
        const ZSmartPtr<ZString> id = CYSettingsSections::keyID(sections.rowAt(section, row));
        if (!id || std::string(id->utf8String()) != key) continue;
        return UIFormDriver(form->tableView()).row({int64_t(section), int64_t(row)});
      }
    }
    return std::nullopt;
  }

 private:
  void note() {
    const std::optional<UIDriver::Alert> alert = m_driver.alert();
    const std::string seen = alert ? alert->title + " | " + alert->message : std::string();
    // The same text again after a time without an alert is another alert.
    if (!seen.empty() && seen != m_last) m_alerts.push_back(seen);
    m_last = seen;
    EXPECT_LE(m_driver.alertsPresented(), 1) << "two alerts at once";
  }

  UIDriver& m_driver;
  std::vector<std::string> m_alerts;
  std::string m_last;
};
