#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings-ui/CYFTSwitch.h"
#include "app/settings-ui/CYTableViewController.h"
#include "tests/settings-ui/FolderResources.h"
#include "tests/support/UIDriver.h"
#include "tests/uikit/RectCheck.h"

namespace {

using settings_ui_test::ArtworkScope;

class SwitchTarget final : public UIObject {
 public:
  static ZSmartPtr<SwitchTarget> create() { return ZSmartPtr<SwitchTarget>(new SwitchTarget()); }
  void changed(CYFTSwitch* control) { calls.push_back(control->isOn() ? "on" : "off"); }
  void touchedUp(CYFTSwitch*) { calls.emplace_back("touch up"); }
  std::vector<std::string> calls;
};

class CheckBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_box = CYFTSwitch::create();
    m_box->addTarget(m_target.get(), &SwitchTarget::changed, "changed:", kUIControlEventValueChanged);
  }
  // Which image shows.
  std::string shown() const {
    const bool on = !m_box->onImage()->isHidden();
    const bool off = !m_box->offImage()->isHidden();
    return on && !off ? "on" : (off && !on ? "off" : "both or neither");
  }

  ArtworkScope m_artwork;
  ZSmartPtr<CYFTSwitch> m_box;
  const ZSmartPtr<SwitchTarget> m_target = SwitchTarget::create();
};

TEST_F(CheckBoxTest, ItStartsOffTheSizeOfTheOnImage) {
  ASSERT_TRUE(m_box->onImage()->image()) << "ft_check_on";
  ASSERT_TRUE(m_box->offImage()->image()) << "ft_check";
  const ZSize on = m_box->onImage()->image()->size();
  EXPECT_TRUE(sameRect(m_box->frame(), {0, 0, on.width, on.height}));
  EXPECT_FALSE(m_box->isOn());
  EXPECT_EQ(shown(), "off");
  ASSERT_EQ(m_box->subviews().size(), 2u);
  EXPECT_EQ(m_box->subviews()[0].get(), m_box->onImage()) << "on below off";
}

TEST_F(CheckBoxTest, SetOnSwitchesTheImageSilently) {
  m_box->setOn(false);
  EXPECT_EQ(shown(), "off");
  m_box->setOn(true);
  EXPECT_TRUE(m_box->isOn());
  EXPECT_EQ(shown(), "on");
  m_box->setOn(true);
  EXPECT_EQ(shown(), "on");
  EXPECT_TRUE(m_target->calls.empty());
}

TEST_F(CheckBoxTest, EveryCompletedTouchFlipsItAndTellsValueChanged) {
  const ZRect f = m_box->frame();
  ASSERT_TRUE(m_box->touchBegan({f.width / 2, f.height / 2}));
  m_box->touchEnded({f.width / 2, f.height / 2});
  EXPECT_EQ(shown(), "on");
  // Starting on the switch and ending far outside it still counts.
  ASSERT_TRUE(m_box->touchBegan({1, 1}));
  m_box->touchMoved({f.width + 200, f.height + 200});
  m_box->touchEnded({f.width + 200, f.height + 200});
  EXPECT_EQ(shown(), "off");
  EXPECT_EQ(m_target->calls, (std::vector<std::string>{"on", "off"}));
  // A cancelled touch is no completed one.
  ASSERT_TRUE(m_box->touchBegan({1, 1}));
  m_box->touchCancelled();
  EXPECT_FALSE(m_box->isOn());
  EXPECT_EQ(m_target->calls.size(), 2u);
}

TEST_F(CheckBoxTest, ATargetOfOtherEventsIsNotToldOfTheChange) {
  const ZSmartPtr<SwitchTarget> other = SwitchTarget::create();
  m_box->addTarget(other.get(), &SwitchTarget::changed, "changed:", kUIControlEventTouchDown);
  m_box->addTarget(other.get(), &SwitchTarget::touchedUp, "touchedUp:", kUIControlEventTouchUpInside);
  ASSERT_TRUE(m_box->touchBegan({1, 1}));
  m_box->touchEnded({1, 1});
  EXPECT_EQ(m_target->calls, std::vector<std::string>{"on"});
  // Told of the touch down (still off) and the touch up, not of the change.
  EXPECT_EQ(other->calls, (std::vector<std::string>{"off", "touch up"}));
}

// A browser screen as the file-transfer lists are: no rows of its own here.
class Browser final : public CYTableViewController {
 public:
  static ZSmartPtr<Browser> create() { return ZSmartPtr<Browser>(new Browser()); }
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 3; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath) override {
    return UITableViewCell::create(UITableViewCellStyle::kDefault, "row");
  }

 private:
  Browser() : CYTableViewController(UITableViewStyle::kPlain) {}
};

TEST(TableViewController, TheTableAndTheToolbarShareTheScreen) {
  UIHostSettings phone = UIHostSettings::phone();
  phone.screenBounds = {0, 0, 320, 480};
  UIDriver driver(phone);
  const ZSmartPtr<Browser> browser = Browser::create();
  UITableView* table = browser->tableView();
  EXPECT_EQ(table->style(), UITableViewStyle::kPlain);
  EXPECT_EQ(table->dataSource().get(), static_cast<MUITableViewDataSource*>(browser.get()));
  EXPECT_EQ(table->delegate().get(), static_cast<MUITableViewDelegate*>(browser.get()));
  EXPECT_FALSE(browser->toolbar()->isTranslucent());
  EXPECT_EQ(browser->toolbar()->barTintColor()->components(), UIColor::systemBackgroundColor()->components());
  driver.show(browser.get());
  browser->view()->layoutIfNeeded();
  EXPECT_TRUE(sameRect(table->frame(), {0, 0, 320, 430}));
  EXPECT_TRUE(sameRect(browser->toolbar()->frame(), {0, 430, 320, 50}));
  EXPECT_EQ(browser->view()->subviews().back().get(), browser->toolbar()) << "the toolbar on top";
  table->reloadData();
  EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})) << "the subclass fills the table";

  browser->toolbar()->setHidden(true);
  browser->view()->setNeedsLayout();
  browser->view()->layoutIfNeeded();
  EXPECT_TRUE(sameRect(table->frame(), {0, 0, 320, 430})) << "the 50 points stay reserved";
}

TEST(TableViewController, TheTextViewTakesTheTablesPlaceAndGivesItBack) {
  const ZSmartPtr<Browser> browser = Browser::create();
  auto* container = static_cast<CYTableViewView*>(browser->view()->castTo(CYTableViewView::kClassName));
  ASSERT_TRUE(container);
  EXPECT_FALSE(container->autoresizesSubviews());
  container->setFrame({0, 0, 320, 480});
  container->layoutIfNeeded();

  browser->setTableView();
  EXPECT_TRUE(browser->isTableViewShown()) << "showing what is shown changes nothing";
  EXPECT_EQ(container->subview(), browser->tableView());
  browser->setTextView();
  EXPECT_TRUE(browser->isTableViewShown()) << "without a text view there is nothing to show";

  const ZSmartPtr<UIView> text = UIView::create({5, 5, 10, 10});
  browser->setTextView(text.get());
  EXPECT_EQ(container->subview(), browser->tableView()) << "setting the property shows nothing";
  browser->setTextView();
  EXPECT_FALSE(browser->isTableViewShown());
  EXPECT_EQ(container->subview(), text.get());
  EXPECT_EQ(browser->tableView()->superview(), nullptr);
  EXPECT_TRUE(sameRect(text->frame(), {0, 0, 320, 430})) << "the frame of the view it replaces";
  text->setFrame({0, 0, 300, 400});
  browser->setTableView();
  EXPECT_TRUE(sameRect(browser->tableView()->frame(), {0, 0, 300, 400})) << "the table returns at the text's frame";
  EXPECT_EQ(text->superview(), nullptr);
}

TEST(TableViewController, BeforeSystem13TheToolbarHasItsOwnTint) {
  UIHostSettings old = UIHostSettings::current();
  UIHostSettings twelve = old;
  twelve.systemVersion = "12.4";
  UIHostSettings::setCurrent(twelve);
  const ZSmartPtr<Browser> browser = Browser::create();
  EXPECT_EQ(browser->toolbar()->barTintColor()->components(),
            (UIColorComponents{233.0 / 255, 239.0 / 255, 243.0 / 255, 0.1}));
  UIHostSettings::setCurrent(old);
}

}  // namespace
