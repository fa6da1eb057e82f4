// The tablet's view options: the sort rows with their one checkmark, the
// list or grid switch, each change reported at once, and Done that only
// closes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/browser/CYViewOptsController.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIBarButtonItem.h"
#include "platform/UIKit/UINavigationController.h"
#include "platform/UIKit/UINavigationItem.h"
#include "tests/support/UIDriver.h"

namespace {

std::string text(const ZString* value) { return value ? value->utf8String() : std::string("(null)"); }
std::string text(const ZSmartPtr<ZString>& value) { return text(value.get()); }

class OptsWatcher final : public UIObject, public MCYViewOptsControllerDelegate {
 public:
  static constexpr char kClassName[] = "OptsWatcher";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<OptsWatcher, UIObject, MCYViewOptsControllerDelegate>(this, name);
  }
  void optsControllerSortChanged(CYViewOptsController*, int64_t row) override {
    calls.push_back("sort " + std::to_string(row));
  }
  void optsControllerModeChanged(CYViewOptsController*, bool isList) override {
    calls.push_back(isList ? "list" : "grid");
  }
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  std::vector<std::string> calls;
};

ZSmartPtr<ZArray> strings(const std::vector<const char*>& values) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const char* value : values) array->addObject(zString(value).get());
  return array;
}

class ViewOpts : public ::testing::Test {
 protected:
  void open(int64_t sortIndex, bool isList) {
    m_opts = CYViewOptsController::create(strings({"Name", "Address", "Status"}).get(), strings({"0", "1", "2"}).get(),
                                          sortIndex, isList);
    m_opts->setDelegate(m_watcher.get());
    m_driver.show(m_root.get());
    m_root->presentViewController(UINavigationController::createWithRootViewController(m_opts.get()).get(), false,
                                  nullptr);
    m_driver.advance(1);
  }
  UITableView* table() { return m_opts->tableView(); }
  std::vector<int64_t> checkedRows() {
    std::vector<int64_t> rows;
    for (int64_t row = 0; row < 3; ++row)
      if (table()->cellForRowAtIndexPath({0, row})->accessoryType() == UITableViewCellAccessoryType::kCheckmark)
        rows.push_back(row);
    return rows;
  }
  UISegmentedControl* modeControl() {
    UITableViewCell* cell = table()->cellForRowAtIndexPath({1, 0});
    return cell ? zCastBorrowed<UISegmentedControl>(cell->accessoryView()) : nullptr;
  }
  void tapSegment(int64_t segment) {
    UISegmentedControl* control = modeControl();
    const ZRect box = control->bounds();
    const ZPoint point{box.width * (static_cast<double>(segment) + 0.5) / 2, box.height / 2};
    ASSERT_TRUE(control->touchBegan(point));
    control->touchEnded(point);
  }

  UIDriver m_driver;
  ZSmartPtr<UIViewController> m_root = UIViewController::create();
  ZSmartPtr<OptsWatcher> m_watcher{new OptsWatcher};
  ZSmartPtr<CYViewOptsController> m_opts;
};

TEST_F(ViewOpts, ShowsTheSortRowsWithOneCheckmarkAndTheModeRowUnderItsHeaders) {
  open(1, true);
  EXPECT_EQ(text(m_opts->title()), "View");
  EXPECT_EQ(table()->style(), UITableViewStyle::kGrouped);
  ASSERT_EQ(table()->numberOfSections(), 2);
  EXPECT_EQ(table()->numberOfRowsInSection(0), 3);
  EXPECT_EQ(table()->numberOfRowsInSection(1), 1);
  EXPECT_EQ(text(table()->headerLabelForSection(0)->text()), "Sort");
  EXPECT_EQ(text(table()->headerLabelForSection(1)->text()), "View");
  const std::vector<std::string> titles{"Name", "Address", "Status"};
  for (int64_t row = 0; row < 3; ++row) {
    UITableViewCell* cell = table()->cellForRowAtIndexPath({0, row});
    EXPECT_EQ(text(cell->textLabel()->text()), titles[static_cast<size_t>(row)]);
    EXPECT_EQ(cell->reuseIdentifier(), "cellSort");
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::kNone);
  }
  EXPECT_EQ(checkedRows(), std::vector<int64_t>{1});
  UITableViewCell* mode = table()->cellForRowAtIndexPath({1, 0});
  EXPECT_EQ(text(mode->textLabel()->text()), "Mode");
  EXPECT_EQ(mode->selectionStyle(), UITableViewCellSelectionStyle::kNone);
  ASSERT_TRUE(modeControl());
  EXPECT_EQ(text(modeControl()->titleForSegmentAtIndex(0)), "List");
  EXPECT_EQ(text(modeControl()->titleForSegmentAtIndex(1)), "Grid");
  EXPECT_EQ(modeControl()->selectedSegmentIndex(), 0);
  EXPECT_EQ(m_opts->sortValues()->count(), 3u);
}

TEST_F(ViewOpts, OpeningOverTheGridSelectsTheGridSegment) {
  open(0, false);
  EXPECT_EQ(modeControl()->selectedSegmentIndex(), 1);
}

TEST_F(ViewOpts, ASortTapMovesTheCheckmarkAndReportsAtOnceEvenForTheCheckedRow) {
  open(0, true);
  ASSERT_TRUE(table()->tapRow({0, 2}));
  EXPECT_EQ(m_watcher->take(), std::vector<std::string>{"sort 2"});
  EXPECT_EQ(checkedRows(), std::vector<int64_t>{2});
  EXPECT_EQ(m_opts->sortIndex(), 2);
  ASSERT_TRUE(table()->tapRow({0, 2}));
  EXPECT_EQ(m_watcher->take(), std::vector<std::string>{"sort 2"});
  EXPECT_EQ(checkedRows(), std::vector<int64_t>{2});
}

TEST_F(ViewOpts, ATapOnTheModeRowBesideItsControlChangesNoSortOrder) {
  open(2, true);
  table()->tapRow({1, 0});
  EXPECT_TRUE(m_watcher->take().empty());
  EXPECT_EQ(checkedRows(), std::vector<int64_t>{2});
  EXPECT_EQ(m_opts->sortIndex(), 2);
}

TEST_F(ViewOpts, TheSegmentReportsTheModeAtOnceAndAReusedRowKeepsItsControlAndSegment) {
  open(0, true);
  tapSegment(1);
  EXPECT_EQ(m_watcher->take(), std::vector<std::string>{"grid"});
  EXPECT_FALSE(m_opts->isList());
  UISegmentedControl* before = modeControl();
  table()->reloadData();
  EXPECT_EQ(modeControl(), before);
  EXPECT_EQ(modeControl()->selectedSegmentIndex(), 1);
  tapSegment(0);
  EXPECT_EQ(m_watcher->take(), std::vector<std::string>{"list"});
  EXPECT_TRUE(m_opts->isList());
}

TEST_F(ViewOpts, DoneOnlyClosesThePopover) {
  open(0, true);
  UIBarButtonItem* done = m_opts->navigationItem()->leftBarButtonItems().at(0).get();
  EXPECT_EQ(done->systemItem(), kUIBarButtonSystemItemDone);
  ASSERT_EQ(m_driver.presentedStack().size(), 2u);
  ASSERT_TRUE(done->sendAction());
  m_driver.advance(1);
  EXPECT_EQ(m_driver.presentedStack().size(), 1u);
  EXPECT_TRUE(m_watcher->take().empty());
}

}  // namespace
