#pragma once
// What the tests of the editor's interaction share: a delegate that records
// what the editor tells its opener, rows found by their titles on screen,
// and an editor put up as an opener shows it, inside a navigation
// controller, with the headless host and its virtual clock.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings-ui/CYSettingsController.h"
#include "platform/UIKit/UIFormDriver.h"
#include "tests/settings-ui/SettingsUITestSupport.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewGolden.h"

namespace settings_ui_test {

// Every call of the editor's delegate, in order, by name ("finish",
// "cancel", "askDelete", "delete", "button:<id>").
class RecordingDelegate final : public UIObject, public MCYSettingsControllerDelegate {
 public:
  static constexpr char kClassName[] = "RecordingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingDelegate, UIObject, MCYSettingsControllerDelegate>(this, name);
  }

  static ZSmartPtr<RecordingDelegate> create(bool asksDelete = false) {
    return ZSmartPtr<RecordingDelegate>(new RecordingDelegate(asksDelete));
  }

  bool responds(Optional method) const override { return m_asksDelete && method == Optional::askDelete; }
  void settingsControllerDidFinish(CYSettingsController* editor) override { record("finish", editor); }
  void settingsControllerDidCancel(CYSettingsController* editor) override { record("cancel", editor); }
  void settingsControllerAskDelete(CYSettingsController* editor) override { record("askDelete", editor); }
  void settingsControllerDidDelete(CYSettingsController* editor) override { record("delete", editor); }
  void settingsControllerButton(CYSettingsController* editor, ZString* button) override {
    record("button:" + textOf(button), editor);
  }

  std::vector<std::string> calls;
  // The editor of the last call.
  CYSettingsController* editor = nullptr;

 private:
  explicit RecordingDelegate(bool asksDelete) : m_asksDelete(asksDelete) {}
  void record(std::string call, CYSettingsController* from) {
    calls.push_back(std::move(call));
    editor = from;
  }

  const bool m_asksDelete;
};

// The row of that title on screen, or none.
inline std::optional<UIFormRow> rowTitled(UITableView* table, const std::string& title) {
  for (const UIFormSection& section : UIFormDriver(table).form()) {
    for (const UIFormRow& row : section.rows) {
      if (row.title == title) return row;
    }
  }
  return std::nullopt;
}

// The view drawn flat, against its golden picture.
inline void expectLooksAsGolden(UIView* view, const std::string& name) { golden::expectViewMatchesGolden(view, name); }

// The editor fixture with a headless host the size of a small phone.
class EditorHost : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    UIHostSettings phone = UIHostSettings::phone();
    phone.screenBounds = {0, 0, 320, 480};
    m_driver.emplace(phone);
  }
  void TearDown() override {
    m_driver.reset();
    EditorFixture::TearDown();
  }

  std::optional<UIDriver> m_driver;
};

// An editor pushed as the root of a navigation controller that is the
// window's root, its delegate recording.
class EditorOnScreen : public EditorHost {
 protected:
  void TearDown() override {
    m_navigation = nullptr;
    EditorHost::TearDown();
  }

  ZSmartPtr<CYSettingsController> open(ZObject* model, const char* kind = nullptr, bool immediateClose = false) {
    ZSmartPtr<ZString> kindText = kind ? str(kind) : nullptr;
    ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(model, kindText.get(), nullptr, m_list.get());
    if (!editor) return nullptr;
    editor->setImmediateClose(immediateClose);
    editor->setDelegate(m_delegate.get());
    m_navigation = UINavigationController::createWithRootViewController(editor.get());
    m_driver->show(m_navigation.get());
    return editor;
  }

  // The screen on top of the navigation stack.
  UIViewController* top() const { return m_navigation ? m_navigation->topViewController() : nullptr; }
  // Lets pushes, pops and alerts finish their transitions, and an alert put
  // up once another has gone.
  void settle() { m_driver->advance(1); }

  ZSmartPtr<UINavigationController> m_navigation;
  const ZSmartPtr<RecordingDelegate> m_delegate = RecordingDelegate::create();
};

}  // namespace settings_ui_test
