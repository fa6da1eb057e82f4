// Quick Connect in the headless host: the screen, the empty-field alert and
// the one-off records it hands the dispatcher.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings-ui/CYBoxView.h"
#include "app/settings-ui/CYContainerView.h"
#include "app/settings-ui/CYSettingsCells.h"
#include "app/shell/CYQCController.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UINavigationController.h"
#include "tests/browserneighbours/NeighboursWorld.h"
#include "tests/support/DispatcherScene.h"

namespace neighbours_test {
namespace {

std::string text(const ZString* value) { return TokenSession::text(value); }

// One record that reached the dispatcher, with its options.
struct Handed {
  std::string type, name, machineUID;
  bool doNotSave;
  uint32_t options;
  bool operator==(const Handed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Handed& handed) {
  return out << handed.type << " '" << handed.name << "' '" << handed.machineUID << "' "
             << (handed.doNotSave ? "unsaved" : "saved") << " " << handed.options;
}

class QuickConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_screen = CYQCController::create(m_world.list(), [this](RFBServerSettings* settings, uint32_t options) {
      m_handed.push_back({text(settings->connectionType().get()), text(settings->name().get()),
                          text(settings->agentMachineUID().get()),
                          settings->boolForKey(zString("settings.doNotSaveSettings").get()), options});
    });
    m_world.driver().show(UINavigationController::createWithRootViewController(m_screen.get()).get());
  }

  UIButton* footerButton(const std::string& title) {
    for (const ZSmartPtr<UIView>& view : m_screen->tableView()->tableFooterView()->subviews()) {
      auto* button = zCastBorrowed<UIButton>(view.get());
      if (button && text(button->currentTitle().get()) == title) return button;
    }
    return nullptr;
  }
  // The footer's button as a finger lifted inside it sends it.
  void press(const std::string& title) {
    UIButton* button = footerButton(title);
    ASSERT_NE(button, nullptr) << title;
    button->sendActionsForControlEvents(kUIControlEventTouchUpInside);
    m_world.driver().advance(1);
  }
  void type(const char* machineUID) {
    ASSERT_NE(m_screen->machineUIDField(), nullptr);
    m_screen->machineUIDField()->setText(zString(machineUID).get());
  }

  NeighboursWorld m_world;
  ZSmartPtr<CYQCController> m_screen;
  std::vector<Handed> m_handed;
};

TEST_F(QuickConnectTest, TheScreenIsOneComputerIDRowBetweenTheHintAndTheTwoButtons) {
  EXPECT_EQ(text(m_screen->title()), "Quick Connect");
  EXPECT_EQ(m_screen->tableStyle(), UITableViewStyle::kGrouped);
  UITableView* table = m_screen->tableView();
  EXPECT_EQ(m_screen->numberOfSectionsInTableView(table), 1);
  EXPECT_EQ(m_screen->numberOfRowsInSection(table, 0), 1);
  EXPECT_EQ(m_screen->cellForRowAtIndexPath(table, {0, 1}), nullptr);

  const ZSmartPtr<CYTextAndEditCell> cell = zCast<CYTextAndEditCell>(m_screen->cellForRowAtIndexPath(table, {0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->reuseIdentifier(), "te");
  EXPECT_EQ(text(cell->textLabel()->text().get()), "Computer ID");
  CYTextField* field = cell->textField();
  EXPECT_EQ(field, m_screen->machineUIDField());
  EXPECT_EQ(text(field->placeholder().get()), "enter computer id");
  EXPECT_EQ(field->clearButtonMode(), UITextFieldViewMode::kWhileEditing);
  EXPECT_EQ(field->keyboardType(), UIKeyboardType::kNumbersAndPunctuation);
  EXPECT_FALSE(field->mySecureTextEntry());

  auto* header = zCastBorrowed<CYContainerView>(table->tableHeaderView());
  ASSERT_NE(header, nullptr);
  auto* hint = zCastBorrowed<UILabel>(header->subviews().front().get());
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(text(hint->text().get()),
            "Enter Computer ID as displayed in Calyra Agent or Calyra QC on the target computer");
  EXPECT_EQ(hint->textAlignment(), UITextAlignment::kCenter);
  EXPECT_EQ(hint->numberOfLines(), 0);
  EXPECT_EQ(header->edgeInsets().top, 10);
  EXPECT_EQ(header->edgeInsets().left, 10);
  EXPECT_EQ(header->frame().height, hint->frame().height + 20);

  ASSERT_NE(footerButton("Remote Control"), nullptr);
  ASSERT_NE(footerButton("File Transfer"), nullptr);
  EXPECT_LT(footerButton("Remote Control")->frame().x, footerButton("File Transfer")->frame().x);
  const ZRect first = footerButton("Remote Control")->frame();
  EXPECT_EQ(footerButton("File Transfer")->frame().x, first.x + first.width + 30);
}

TEST_F(QuickConnectTest, AnEmptyFieldGivesTheAlertAndStartsNothing) {
  for (const char* button : {"Remote Control", "File Transfer"}) {
    SCOPED_TRACE(button);
    type("");
    press(button);
    const std::optional<UIDriver::Alert> alert = m_world.driver().alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->message, "Please enter Computer ID");
    EXPECT_EQ(alert->actions, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(alert->styles, (std::vector<UIAlertActionStyle>{kUIAlertActionStyleDefault}));
    ASSERT_TRUE(m_world.driver().tapAlertAction("OK"));
    m_world.driver().advance(1);
    EXPECT_FALSE(m_world.driver().alert());
  }
  EXPECT_TRUE(m_handed.empty());
}

TEST_F(QuickConnectTest, EachButtonHandsANewUnsavedCloudRecordWithItsOptions) {
  struct Case {
    const char* typed;
    const char* button;
    uint32_t options;
  };
  // Blanks are no empty text: they go on as typed, like anything else.
  const std::vector<Case> cases = {{"123 456 789", "Remote Control", 0},
                                   {"123 456 789", "File Transfer", 0x20000},
                                   {"   ", "Remote Control", 0},
                                   {" 42 ", "File Transfer", 0x20000}};
  std::vector<Handed> expected;
  for (const Case& one : cases) {
    type(one.typed);
    ASSERT_TRUE(m_screen->machineUIDField()->becomeFirstResponder());
    press(one.button);
    EXPECT_FALSE(m_screen->machineUIDField()->isFirstResponder()) << one.typed;
    expected.push_back({"connectionTypeCYP", "Quick Connect", one.typed, true, one.options});
  }
  EXPECT_EQ(m_handed, expected);
  EXPECT_FALSE(m_world.driver().alert());
  EXPECT_EQ(m_world.list()->servers()->count(), 0u) << "nothing is stored";
}

TEST_F(QuickConnectTest, TheScreenShowsNoScannerAndNeverCallsItsDelegate) {
  m_screen->updateScanner(nullptr);
  EXPECT_EQ(m_screen->delegate(), nullptr);
}

// The same press through the scene's own dispatcher: it takes the record up
// as its connection's and puts up "Connecting to".
TEST(QuickConnectDispatcherTest, APressReachesTheDispatcher) {
  NeighboursWorld world;
  const ZSmartPtr<TestScene> scene = zNew<TestScene>();
  const ZSmartPtr<CYDispatcher> dispatcher = CYDispatcher::create(world.list(), scene.get());
  const ZSmartPtr<CYQCController> screen = CYQCController::create(dispatcher.get());
  const ZSmartPtr<UINavigationController> root = UINavigationController::createWithRootViewController(screen.get());
  scene->setMainController(root.get());
  world.driver().show(root.get());
  screen->machineUIDField()->setText(zString("987654321").get());
  screen->ftPressed(nullptr);
  world.driver().advance(1);
  const ZSmartPtr<RFBServerSettings> record = dispatcher->settingsCopy();
  ASSERT_TRUE(record);
  EXPECT_EQ(text(record->name().get()), "Quick Connect");
  EXPECT_EQ(text(record->agentMachineUID().get()), "987654321");
  EXPECT_TRUE(record->boolForKey(zString("settings.doNotSaveSettings").get()));
  dispatcher->closeActiveConnection(nullptr);
  world.driver().advance(5);
}

}  // namespace
}  // namespace neighbours_test
