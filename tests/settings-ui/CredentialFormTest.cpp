// The VNC credential form as the connection flow shows it: the form of the
// computer's record in the editor inside a navigation controller, titled
// with the computer's name, a form sheet on the tablet, the keyboard on the
// first field once it is up; the typed password and the "Store Credentials"
// switch come back after Done, and Cancel gives nothing back.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/settings-ui/CYSettingsController.h"
#include "app/settings-ui/CYTextField.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/settings-ui/FolderResources.h"

namespace settings_ui_test {
namespace {

using settings_test::numbers;
using settings_test::text;

class CredentialForm : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // The switch starts off, so turning it on is the user's doing.
    m_appSettings->setOfferSavingCredentialsByDefault(false);
    m_driver.emplace(UIHostSettings::pad());
    m_root = UIViewController::create();
    m_driver->show(m_root.get());
    m_record = record("connectionTypeVNC", {{"name", text("Office Mac")}, {"supportedSecurityTypes", numbers({2})}});
  }
  void TearDown() override {
    m_navigation = nullptr;
    m_driver.reset();
    EditorFixture::TearDown();
  }

  // As the dispatcher puts the prompt up.
  ZSmartPtr<CYSettingsController> prompt() {
    ZSmartPtr<CYSettingsModel> model = form(m_record.get());
    ZSmartPtr<CYSettingsController> editor = CYSettingsController::create(model.get(), nullptr, nullptr, m_list.get());
    EXPECT_TRUE(editor);
    if (!editor) return nullptr;
    editor->setTitle(m_record->stringForKey(str("name").get()).get());
    editor->setDelegate(m_delegate.get());
    m_navigation = UINavigationController::createWithRootViewController(editor.get());
    m_navigation->setModalTransitionStyle(kUIModalTransitionStyleCoverVertical);
    m_navigation->setModalPresentationStyle(kUIModalPresentationFormSheet);
    UIWeakPtr<CYSettingsController> weak(editor.get());
    m_root->presentViewController(m_navigation.get(), true, [weak] {
      if (ZSmartPtr<CYSettingsController> shown = weak.lock()) shown->activateResponder();
    });
    m_driver->advance(0.5);
    return editor;
  }

  std::optional<UIDriver> m_driver;
  ZSmartPtr<UIViewController> m_root;
  ZSmartPtr<UINavigationController> m_navigation;
  ZSmartPtr<RFBServerSettings> m_record;
  const ZSmartPtr<RecordingDelegate> m_delegate = RecordingDelegate::create();
};

TEST_F(CredentialForm, DoneGivesBackTheTypedPasswordAndTheStoreSwitch) {
  ZSmartPtr<CYSettingsController> editor = prompt();
  ASSERT_TRUE(editor);
  EXPECT_EQ(m_driver->presentedClasses(), (std::vector<std::string>{"UIViewController", "UINavigationController"}));
  EXPECT_EQ(textOf(editor->title()), "Office Mac");
  EXPECT_TRUE(ZRect::isEqual(m_navigation->view()->frame(), {242, 74, 540, 620})) << "a form sheet in the middle";

  UITableView* table = editor->tableView();
  const std::optional<UIFormRow> password = rowTitled(table, "VNC Password");
  const std::optional<UIFormRow> store = rowTitled(table, "Store Credentials");
  ASSERT_TRUE(password && store);
  EXPECT_TRUE(password->controlIsFirstResponder) << "the keyboard is on the first field";
  EXPECT_FALSE(store->switchOn);

  ASSERT_TRUE(UIFormDriver(table).typeInto(password->indexPath, "secret12"));
  ASSERT_TRUE(UIFormDriver(table).toggleSwitch(store->indexPath));
  EXPECT_TRUE(m_delegate->calls.empty()) << "a switch ends nothing in a prompt";
  ASSERT_TRUE(m_driver->tapBarButton("Done"));
  ASSERT_EQ(m_delegate->calls, std::vector<std::string>{"finish"});
  EXPECT_EQ(m_delegate->editor, editor.get());

  // What the dispatcher then does with the answer.
  ZSmartPtr<CYAuthModel> answer = zCast<CYAuthModel>(editor->settings());
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->applyToRecord(m_record.get()), 0);
  EXPECT_EQ(textOf(m_record->stringForKey(str("vncPassword").get())), "secret12");
  EXPECT_TRUE(m_record->boolForKey(str("needStoreAuth").get()));
}

TEST_F(CredentialForm, CancelGivesNothingBack) {
  ZSmartPtr<CYSettingsController> editor = prompt();
  ASSERT_TRUE(editor);
  const std::optional<UIFormRow> password = rowTitled(editor->tableView(), "VNC Password");
  ASSERT_TRUE(password);
  ASSERT_TRUE(UIFormDriver(editor->tableView()).typeInto(password->indexPath, "typed"));
  ASSERT_TRUE(m_driver->tapBarButton("Cancel"));
  EXPECT_EQ(m_delegate->calls, std::vector<std::string>{"cancel"});
  ASSERT_TRUE(editor->responderField());
  EXPECT_FALSE(editor->responderField()->isFirstResponder()) << "Cancel takes the keyboard away";
  EXPECT_FALSE(m_record->stringForKey(str("vncPassword").get()));
}

TEST_F(CredentialForm, LooksAsItsGolden) {
  ArtworkScope artwork;
  ZSmartPtr<CYSettingsController> editor = prompt();
  ASSERT_TRUE(editor);
  const std::optional<UIFormRow> password = rowTitled(editor->tableView(), "VNC Password");
  ASSERT_TRUE(password);
  ASSERT_TRUE(UIFormDriver(editor->tableView()).typeInto(password->indexPath, "secret12"));
  // The last character is shown in the clear for two seconds.
  m_driver->advance(3);
  expectLooksAsGolden(editor->tableView(), "settings-ui/credential-form-vnc");
}

}  // namespace
}  // namespace settings_ui_test
