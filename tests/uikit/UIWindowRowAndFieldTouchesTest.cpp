// Table rows and text fields answer the window's touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIFont.h"
#include "platform/UIKit/UITableView.h"
#include "platform/UIKit/UITextField.h"
#include "tests/support/UIDriver.h"

namespace {

ZSmartPtr<ZString> text(const std::string& utf8) { return ZString::createWithUTF8String(utf8.c_str()); }

// Ten rows; the third has a detail button. Records what the delegate hears.
class Rows final : public UIObject, public MUITableViewDataSource, public MUITableViewDelegate {
 public:
  static constexpr char kClassName[] = "Rows";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Rows, UIObject, MUITableViewDataSource, MUITableViewDelegate>(this, name);
  }

  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 10; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath path) override {
    ZSmartPtr<UITableViewCell> cell = UITableViewCell::create(UITableViewCellStyle::kDefault, "row");
    cell->textLabel()->setText(text("row " + std::to_string(path.row)).get());
    if (path.row == 2) cell->setAccessoryType(UITableViewCellAccessoryType::kDetailButton);
    return cell;
  }
  UIIndexPath willSelectRowAtIndexPath(UITableView*, UIIndexPath path) override {
    calls.push_back("will " + std::to_string(path.row));
    return path.row == 5 ? UIIndexPath::notFound() : path;
  }
  void didSelectRowAtIndexPath(UITableView*, UIIndexPath path) override {
    calls.push_back("did " + std::to_string(path.row));
  }
  void accessoryButtonTappedForRowWithIndexPath(UITableView*, UIIndexPath path) override {
    calls.push_back("detail " + std::to_string(path.row));
  }

  std::vector<std::string> calls;
};

class UIWindowRowTouches : public ::testing::Test {
 protected:
  void SetUp() override {
    m_table->setDataSource(m_rows.get());
    m_table->setDelegate(m_rows.get());
    m_table->reloadData();
    m_driver.window()->addSubview(m_table.get());
    m_driver.window()->makeKeyAndVisible();
  }
  ZPoint rowPoint(int64_t row, double x = 100) const {
    const ZRect r = m_table->rectForRowAtIndexPath({0, row});
    return m_table->convertPointToWindow({r.x + x, r.y + r.height / 2});
  }

  UIDriver m_driver;
  ZSmartPtr<Rows> m_rows{new Rows};
  ZSmartPtr<UITableView> m_table = UITableView::create({0, 50, 400, 600}, UITableViewStyle::kPlain);
};

TEST_F(UIWindowRowTouches, ATapOnARowSelectsItThroughTheDelegate) {
  m_driver.touch(1, kUITouchPhaseBegan, rowPoint(3));
  EXPECT_TRUE(m_table->cellForRowAtIndexPath({0, 3})->isHighlighted()) << "the row lights up under the finger";
  m_driver.touch(1, kUITouchPhaseEnded, rowPoint(3));
  EXPECT_EQ(m_rows->calls, (std::vector<std::string>{"will 3", "did 3"}));
  EXPECT_EQ(m_table->indexPathForSelectedRow(), (UIIndexPath{0, 3}));
  EXPECT_FALSE(m_table->cellForRowAtIndexPath({0, 3})->isHighlighted());
}

TEST_F(UIWindowRowTouches, AFingerThatMovesPastTheSlopSelectsNothing) {
  m_driver.touch(1, kUITouchPhaseBegan, rowPoint(3));
  const ZPoint start = rowPoint(3);
  m_driver.touch(1, kUITouchPhaseMoved, {start.x + 4, start.y + 4});
  EXPECT_TRUE(m_table->cellForRowAtIndexPath({0, 3})->isHighlighted()) << "a small wobble is still a tap";
  m_driver.touch(1, kUITouchPhaseMoved, {start.x, start.y + 60});
  m_driver.touch(1, kUITouchPhaseEnded, {start.x, start.y + 60});
  EXPECT_TRUE(m_rows->calls.empty());
  EXPECT_FALSE(m_table->indexPathForSelectedRow().found());
  EXPECT_FALSE(m_table->cellForRowAtIndexPath({0, 3})->isHighlighted());
}

TEST_F(UIWindowRowTouches, ARowTheDelegateDeclinesStaysUnselected) {
  m_driver.tap({rowPoint(5)});
  EXPECT_EQ(m_rows->calls, (std::vector<std::string>{"will 5"}));
  EXPECT_FALSE(m_table->indexPathForSelectedRow().found());
}

TEST_F(UIWindowRowTouches, TheDetailButtonAnswersApartFromTheRow) {
  UITableViewCell* cell = m_table->cellForRowAtIndexPath({0, 2});
  const ZRect accessory = cell->accessoryRect();
  ASSERT_GT(accessory.width, 0);
  m_driver.tap({cell->convertPointToWindow({accessory.x + accessory.width / 2, accessory.y + accessory.height / 2})});
  EXPECT_EQ(m_rows->calls, (std::vector<std::string>{"detail 2"}));
  m_driver.tap({rowPoint(2, 20)});
  EXPECT_EQ(m_rows->calls, (std::vector<std::string>{"detail 2", "will 2", "did 2"}));
}

TEST_F(UIWindowRowTouches, NoRowIsTappedWhileSelectionIsOff) {
  m_table->setAllowsSelection(false);
  m_driver.tap({rowPoint(1)});
  EXPECT_TRUE(m_rows->calls.empty());
}

TEST(UIWindowFieldTouches, ATapFocusesTheFieldAndPutsTheCaretAtTheNearestGap) {
  UIDriver driver;
  ZSmartPtr<UITextField> first = UITextField::create({20, 100, 300, 30});
  ZSmartPtr<UITextField> second = UITextField::create({20, 200, 300, 30});
  first->setText(text("hello world").get());
  driver.window()->addSubview(first.get());
  driver.window()->addSubview(second.get());
  driver.window()->makeKeyAndVisible();

  driver.tap({{second->frame().x + 10, second->frame().y + 15}});
  EXPECT_TRUE(second->isFirstResponder());
  EXPECT_TRUE(second->isEditing());

  driver.tap({{first->frame().x + 1, first->frame().y + 15}});
  EXPECT_TRUE(first->isFirstResponder());
  EXPECT_FALSE(second->isEditing()) << "the other field let go";
  EXPECT_EQ(first->selectedRange().location, 0) << "a tap at the left edge puts the caret before the text";

  driver.tap({{first->frame().x + 290, first->frame().y + 15}});
  EXPECT_EQ(first->selectedRange().location, 11) << "past the text: the end";

  // The gap after "hello", found from the width the field measures.
  const double gap = first->fontForDrawing()->sizeOfText(text("hello").get()).width;
  driver.tap({{first->frame().x + gap + 0.5, first->frame().y + 15}});
  EXPECT_EQ(first->selectedRange().location, 5);
  EXPECT_EQ(first->selectedRange().length, 0);
}

TEST(UIWindowFieldTouches, ADragOutOfTheFieldDoesNotFocusIt) {
  UIDriver driver;
  ZSmartPtr<UITextField> field = UITextField::create({20, 100, 300, 30});
  driver.window()->addSubview(field.get());
  driver.window()->makeKeyAndVisible();
  driver.touch(1, kUITouchPhaseBegan, {40, 115});
  driver.touch(1, kUITouchPhaseMoved, {40, 400});
  driver.touch(1, kUITouchPhaseEnded, {40, 400});
  EXPECT_FALSE(field->isFirstResponder());
}

}  // namespace
