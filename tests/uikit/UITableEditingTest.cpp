#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <cairo.h>

#include "foundation/ZString.h"
#include "platform/UIKit/UITableViewController.h"
#include "platform/UIKit/UITextField.h"
#include "platform/UIKit/UIViewRenderer.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/UIDriver.h"

namespace {

ZSmartPtr<ZString> text(const std::string& utf8) { return ZString::createWithUTF8String(utf8.c_str()); }

// An ordered list edited in place: rows move, none is deleted or indented,
// the first row has a detail button and a text field.
class Ordered final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "Ordered";
  ZClassName className() const override { return kClassName; }

  Ordered() : UITableViewController(UITableViewStyle::kGrouped) {}

  bool responds(Optional method) const override { return method == Optional::moveRow; }
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return static_cast<int64_t>(items.size()); }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath path) override {
    ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("cellId2");
    if (!cell) {
      cell = UITableViewCell::create(UITableViewCellStyle::kValue1, "cellId2");
      cell->setShowsReorderControl(true);
      ZSmartPtr<UITextField> field = UITextField::create({100, 2, 100, 40});
      cell->contentView()->addSubview(field.get());
    }
    cell->textLabel()->setText(text(items[path.row]).get());
    cell->setAccessoryType(path.row == 0 ? UITableViewCellAccessoryType::kDetailButton
                                         : UITableViewCellAccessoryType::kNone);
    return cell;
  }
  void moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) override {
    const std::string moved = items[from.row];
    items.erase(items.begin() + from.row);
    items.insert(items.begin() + to.row, moved);
  }
  UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView*, UIIndexPath) override {
    return UITableViewCellEditingStyle::kNone;
  }
  bool shouldIndentWhileEditingRowAtIndexPath(UITableView*, UIIndexPath) override { return false; }
  void accessoryButtonTappedForRowWithIndexPath(UITableView*, UIIndexPath path) override {
    accessories.push_back(path);
  }
  void didSelectRowAtIndexPath(UITableView*, UIIndexPath path) override { selected.push_back(path); }

  std::vector<std::string> items{"tight", "zrle", "hextile", "raw"};
  std::vector<UIIndexPath> accessories;
  std::vector<UIIndexPath> selected;
};

class UITableEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UIHostSettings phone = UIHostSettings::phone();
    phone.screenBounds = {0, 0, 320, 480};
    m_driver.emplace(phone);
    m_driver->show(m_list.get());
  }
  void TearDown() override { m_driver.reset(); }
  UITableView* table() { return m_list->tableView(); }

  ZSmartPtr<Ordered> m_list{new Ordered};
  std::optional<UIDriver> m_driver;
};

TEST_F(UITableEditingTest, EditingShowsTheReorderControlInPlaceOfTheAccessoryWithoutIndenting) {
  UITableViewCell* first = table()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->hasAccessory());
  EXPECT_FALSE(first->showsReorderControlNow());
  m_list->setEditing(true, false);
  EXPECT_TRUE(first->showsReorderControlNow());
  EXPECT_FALSE(first->hasAccessory()) << "the reorder control takes the accessory's place";
  first->layoutIfNeeded();
  EXPECT_EQ(first->contentView()->frame().x, 0) << "no editing control, no indentation";
  EXPECT_EQ(first->editingStyle(), UITableViewCellEditingStyle::kNone);
  EXPECT_FALSE(table()->swipeDelete({0, 1})) << "the data source commits no edits";
  m_list->setEditing(false, false);
  EXPECT_FALSE(first->showsReorderControlNow());
}

// The delegate lets rows indent and give a delete control, but a cell that
// says it does not indent keeps its place, as a switch list's cells do.
class Deletable final : public UITableViewController {
 public:
  static constexpr char kClassName[] = "Deletable";
  ZClassName className() const override { return kClassName; }
  Deletable() : UITableViewController(UITableViewStyle::kPlain) {}
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return 2; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath path) override {
    ZSmartPtr<UITableViewCell> cell = UITableViewCell::create(UITableViewCellStyle::kDefault, "cell");
    cell->setShouldIndentWhileEditing(path.row == 0);
    return cell;
  }
};

TEST(UITableEditingIndent, ARowIndentsOnlyWhenTheCellAndTheDelegateBothLetIt) {
  UIHostSettings phone = UIHostSettings::phone();
  phone.screenBounds = {0, 0, 320, 480};
  UIDriver driver(phone);
  ZSmartPtr<Deletable> list(new Deletable);
  driver.show(list.get());
  list->setEditing(true, false);
  UITableViewCell* indents = list->tableView()->cellForRowAtIndexPath({0, 0});
  UITableViewCell* stays = list->tableView()->cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(indents && stays);
  indents->layoutIfNeeded();
  stays->layoutIfNeeded();
  EXPECT_EQ(indents->editingStyle(), UITableViewCellEditingStyle::kDelete);
  EXPECT_GT(indents->contentView()->frame().x, 0);
  EXPECT_EQ(stays->contentView()->frame().x, 0);
}

TEST_F(UITableEditingTest, TheDetailButtonGoesToTheDelegateAndIsNoSelection) {
  EXPECT_TRUE(table()->tapAccessory({0, 0}));
  EXPECT_EQ(m_list->accessories, (std::vector<UIIndexPath>{{0, 0}}));
  EXPECT_TRUE(m_list->selected.empty());
  EXPECT_FALSE(table()->tapAccessory({0, 1})) << "no accessory";
}

TEST_F(UITableEditingTest, RowsTappedWhileEditingAreNotSelectedUnlessAllowed) {
  m_list->setEditing(true, false);
  EXPECT_FALSE(table()->tapRow({0, 1}));
  table()->setAllowsSelectionDuringEditing(true);
  EXPECT_TRUE(table()->tapRow({0, 1}));
  EXPECT_EQ(m_list->selected, (std::vector<UIIndexPath>{{0, 1}}));
}

TEST_F(UITableEditingTest, InsertionsBetweenBeginAndEndUpdatesShowAtTheEnd) {
  table()->beginUpdates();
  m_list->items.insert(m_list->items.begin(), "copyrect");
  table()->insertRowsAtIndexPaths({{0, 0}});
  EXPECT_EQ(table()->numberOfRowsInSection(0), 4) << "not before the end";
  table()->endUpdates();
  EXPECT_EQ(table()->numberOfRowsInSection(0), 5);
  EXPECT_STREQ(table()->cellForRowAtIndexPath({0, 0})->textLabel()->text()->utf8String(), "copyrect");
  EXPECT_STREQ(table()->cellForRowAtIndexPath({0, 1})->textLabel()->text()->utf8String(), "tight");
}

TEST_F(UITableEditingTest, HeaderAndFooterViewsFrameTheRows) {
  ZSmartPtr<UIView> header = UIView::create({0, 0, 10, 60});
  ZSmartPtr<UIView> footer = UIView::create({0, 0, 10, 50});
  table()->setTableHeaderView(header.get());
  table()->setTableFooterView(footer.get());
  table()->reloadData();
  EXPECT_TRUE(ZRect::isEqual(header->frame(), {0, 0, 320, 60}));
  EXPECT_GE(table()->rectForRowAtIndexPath({0, 0}).y, 60);
  const ZRect last = table()->rectForRowAtIndexPath({0, 3});
  EXPECT_GE(footer->frame().y, last.y + last.height);
  EXPECT_EQ(footer->frame().y + 50, table()->contentSize().height);
}

TEST_F(UITableEditingTest, AFieldInACellReachesTheScreenThroughTheResponderChain) {
  UITableViewCell* cell = table()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(cell);
  UIResponder* responder = cell->contentView()->subviews().back().get();
  std::vector<std::string> chain;
  for (ZSmartPtr<UIResponder> next = responder->nextResponder(); next; next = next->nextResponder())
    chain.emplace_back(next->className());
  ASSERT_GE(chain.size(), 4u);
  EXPECT_EQ(chain[0], "UIView") << "the content view";
  EXPECT_EQ(chain[1], "UITableViewCell");
  EXPECT_EQ(chain[2], "UITableView");
  EXPECT_EQ(chain[3], "Ordered") << "the table's controller before its superview";
  auto* field = static_cast<UITextField*>(responder);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(m_driver->window()->firstResponder().get(), field);
  ASSERT_TRUE(field->resignFirstResponder());
  EXPECT_FALSE(m_driver->window()->firstResponder());
}

TEST_F(UITableEditingTest, TheEditingListLooksAsItsGolden) {
  table()->selectRowAtIndexPath({0, 2});
  m_list->setEditing(true, false);
  const ZSmartPtr<UIImage> picture = ui_renderer::render(table());
  ASSERT_TRUE(picture);
  cairo_surface_t* surface = picture->surface();
  golden::expectMatchesGolden("uikit/editing-list", cairo_image_surface_get_width(surface),
                              cairo_image_surface_get_height(surface), cairo_image_surface_get_data(surface),
                              cairo_image_surface_get_stride(surface), golden::PixelFormat::kBGRA8);
}

}  // namespace
