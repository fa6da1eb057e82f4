#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UITableView.h"

namespace {

ZSmartPtr<ZString> text(const std::string& utf8) { return ZString::createWithUTF8String(utf8.c_str()); }

// Rows named by their values, in sections; counts what the table asks.
class Rows final : public UIObject, public MUITableViewDataSource, public MUITableViewDelegate {
 public:
  static constexpr char kClassName[] = "Rows";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Rows, UIObject, MUITableViewDataSource, MUITableViewDelegate>(this, name);
  }

  int64_t numberOfSectionsInTableView(UITableView*) override { return static_cast<int64_t>(sections.size()); }
  int64_t numberOfRowsInSection(UITableView*, int64_t section) override {
    return static_cast<int64_t>(sections[section].size());
  }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath path) override {
    ++asked;
    ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      ++created;
      cell = UITableViewCell::create(UITableViewCellStyle::kValue1, "row");
    }
    cell->textLabel()->setText(text(sections[path.section][path.row]).get());
    return cell;
  }
  ZSmartPtr<ZString> titleForHeaderInSection(UITableView*, int64_t section) override {
    return section == 0 ? text("Connection") : nullptr;
  }
  ZSmartPtr<ZString> titleForFooterInSection(UITableView*, int64_t section) override {
    return section == 0 ? text("The address of the computer") : nullptr;
  }
  bool responds(Optional) const override { return true; }
  void moveRowAtIndexPath(UITableView*, UIIndexPath from, UIIndexPath to) override {
    const std::string moved = sections[from.section][from.row];
    sections[from.section].erase(sections[from.section].begin() + from.row);
    sections[to.section].insert(sections[to.section].begin() + to.row, moved);
  }
  bool canEditRowAtIndexPath(UITableView*, UIIndexPath path) override { return path.row != 0; }
  void commitEditingStyle(UITableView* table, UITableViewCellEditingStyle, UIIndexPath path) override {
    sections[path.section].erase(sections[path.section].begin() + path.row);
    table->deleteRowsAtIndexPaths({path});
  }
  void didSelectRowAtIndexPath(UITableView*, UIIndexPath path) override { selections.push_back(path); }
  void didDeselectRowAtIndexPath(UITableView*, UIIndexPath path) override { deselections.push_back(path); }

  std::vector<std::vector<std::string>> sections;
  std::vector<UIIndexPath> selections;
  std::vector<UIIndexPath> deselections;
  int asked = 0;
  int created = 0;
};

class UITableViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100; ++i) m_rows->sections.resize(1), m_rows->sections[0].push_back("row " + std::to_string(i));
    m_table->setDataSource(m_rows.get());
    m_table->setDelegate(m_rows.get());
    m_table->reloadData();
  }
  std::string title(UIIndexPath path) const {
    UITableViewCell* cell = m_table->cellForRowAtIndexPath(path);
    return cell ? cell->textLabel()->text()->utf8String() : "<none>";
  }

  ZSmartPtr<Rows> m_rows{new Rows};
  ZSmartPtr<UITableView> m_table = UITableView::create({0, 0, 320, 480}, UITableViewStyle::kPlain);
};

TEST_F(UITableViewTest, OnlyRowsInSightHaveCellsAndScrolledOutOnesAreReused) {
  // 28 points of header, then rows of 44: 11 rows reach into 480 points.
  EXPECT_EQ(m_table->visibleCells().size(), 11u);
  EXPECT_EQ(title({0, 0}), "row 0");
  EXPECT_EQ(title({0, 10}), "row 10");
  EXPECT_EQ(m_table->cellForRowAtIndexPath({0, 11}), nullptr) << "below the screen";
  EXPECT_EQ(m_table->cellForRowAtIndexPath({0, 99}), nullptr);
  EXPECT_EQ(m_table->cellForRowAtIndexPath({1, 0}), nullptr) << "no such section";
  const int createdOnScreen = m_rows->created;

  m_table->scrollToRowAtIndexPath({0, 99});
  EXPECT_EQ(title({0, 99}), "row 99");
  EXPECT_EQ(m_table->cellForRowAtIndexPath({0, 0}), nullptr) << "scrolled out of sight";
  m_table->setContentOffset({0, 0});
  EXPECT_EQ(title({0, 0}), "row 0");
  EXPECT_LE(m_rows->created, createdOnScreen + 1) << "cells that left the screen are used again";
  for (UITableViewCell* cell : m_table->visibleCells()) EXPECT_EQ(cell->superview(), m_table.get());
}

TEST_F(UITableViewTest, AReusedCellComesBackUnselected) {
  m_table->selectRowAtIndexPath({0, 2});
  ASSERT_TRUE(m_table->cellForRowAtIndexPath({0, 2})->isSelected());
  UITableViewCell* selected = m_table->cellForRowAtIndexPath({0, 2});
  m_table->scrollToRowAtIndexPath({0, 60});
  bool found = false;
  for (UITableViewCell* cell : m_table->visibleCells()) {
    if (cell == selected) found = true;
    EXPECT_FALSE(cell->isSelected()) << "only row 2 is selected";
  }
  EXPECT_TRUE(found) << "the cell that left was reused";
  m_table->setContentOffset({0, 0});
  EXPECT_TRUE(m_table->cellForRowAtIndexPath({0, 2})->isSelected()) << "the selection belongs to the row";
}

TEST_F(UITableViewTest, ReloadingOneRowAsksForThatRowAlone) {
  const int before = m_rows->asked;
  m_rows->sections[0][3] = "changed";
  m_table->reloadRowsAtIndexPaths({{0, 3}, {0, 80}});
  EXPECT_EQ(m_rows->asked, before + 1) << "an off-screen row is not asked for";
  EXPECT_EQ(title({0, 3}), "changed");
  EXPECT_EQ(title({0, 4}), "row 4");
}

TEST_F(UITableViewTest, ATapSelectsTellsTheDelegateAndDeselectsThePreviousRow) {
  EXPECT_TRUE(m_table->tapRow({0, 1}));
  EXPECT_TRUE(m_table->tapRow({0, 4}));
  EXPECT_EQ(m_rows->selections, (std::vector<UIIndexPath>{{0, 1}, {0, 4}}));
  EXPECT_EQ(m_rows->deselections, (std::vector<UIIndexPath>{{0, 1}}));
  EXPECT_EQ(m_table->indexPathForSelectedRow(), (UIIndexPath{0, 4}));
  EXPECT_FALSE(m_table->cellForRowAtIndexPath({0, 1})->isSelected());
  m_table->deselectRowAtIndexPath({0, 4});
  EXPECT_FALSE(m_table->indexPathForSelectedRow().found());
  EXPECT_FALSE(m_table->tapRow({0, 100}));
  m_table->setAllowsSelection(false);
  EXPECT_FALSE(m_table->tapRow({0, 1}));
}

TEST_F(UITableViewTest, SwipeDeleteCommitsThroughTheDataSourceAndTheRowsMoveUp) {
  EXPECT_FALSE(m_table->swipeDelete({0, 0})) << "the data source keeps row 0";
  EXPECT_TRUE(m_table->swipeDelete({0, 1}));
  EXPECT_EQ(m_table->numberOfRowsInSection(0), 99);
  EXPECT_EQ(title({0, 1}), "row 2");
}

TEST_F(UITableViewTest, TheSelectionStaysWithItsRowAcrossInsertionsAndDeletions) {
  m_table->selectRowAtIndexPath({0, 5});
  m_rows->sections[0].insert(m_rows->sections[0].begin(), {"new a", "new b"});
  m_table->insertRowsAtIndexPaths({{0, 0}, {0, 1}});
  EXPECT_EQ(m_table->indexPathForSelectedRow(), (UIIndexPath{0, 7}));
  EXPECT_EQ(title({0, 7}), "row 5");
  EXPECT_TRUE(m_table->cellForRowAtIndexPath({0, 7})->isSelected());

  m_rows->sections[0].erase(m_rows->sections[0].begin() + 8);
  m_rows->sections[0].erase(m_rows->sections[0].begin() + 1);
  m_table->deleteRowsAtIndexPaths({{0, 1}, {0, 8}});
  EXPECT_EQ(m_table->indexPathForSelectedRow(), (UIIndexPath{0, 6}));
  EXPECT_EQ(title({0, 6}), "row 5");

  m_rows->sections[0].erase(m_rows->sections[0].begin() + 6);
  m_table->deleteRowsAtIndexPaths({{0, 6}});
  EXPECT_FALSE(m_table->indexPathForSelectedRow().found()) << "its row went";
}

TEST_F(UITableViewTest, MovingARowWhileEditingKeepsItsCell) {
  EXPECT_FALSE(m_table->moveRow({0, 0}, {0, 3})) << "only while editing";
  m_table->setEditing(true);
  UITableViewCell* first = m_table->cellForRowAtIndexPath({0, 0});
  const int asked = m_rows->asked;
  ASSERT_TRUE(m_table->moveRow({0, 0}, {0, 3}));
  EXPECT_EQ(m_rows->asked, asked) << "no cell asked for again";
  EXPECT_EQ(m_table->cellForRowAtIndexPath({0, 3}), first);
  EXPECT_EQ(title({0, 0}), "row 1");
  EXPECT_EQ(m_rows->sections[0][3], "row 0");
  EXPECT_EQ(m_table->cellForRowAtIndexPath({0, 3})->frame().y, m_table->rectForRowAtIndexPath({0, 3}).y);
  EXPECT_FALSE(m_table->moveRow({0, 0}, {0, 100})) << "beyond the last row";
}

TEST_F(UITableViewTest, ASelectionBelowAMovedRowMovesUpWithItsRow) {
  m_table->setEditing(true);
  m_table->selectRowAtIndexPath({0, 5});
  ASSERT_TRUE(m_table->moveRow({0, 2}, {0, 8}));
  EXPECT_EQ(m_table->indexPathForSelectedRow(), (UIIndexPath{0, 4}));
  EXPECT_TRUE(m_table->cellForRowAtIndexPath({0, 4})->isSelected());
  EXPECT_EQ(title({0, 4}), "row 5");
  EXPECT_EQ(title({0, 8}), "row 2");
}

TEST_F(UITableViewTest, ARowMovedToAnotherSectionTakesItsCellAndItsSelectionAlong) {
  m_rows->sections.push_back({"other 0", "other 1"});
  m_table->reloadData();
  m_table->setFrame({0, 0, 320, 6000});
  m_table->setEditing(true);
  m_table->selectRowAtIndexPath({0, 2});
  UITableViewCell* moving = m_table->cellForRowAtIndexPath({0, 2});
  UITableViewCell* after = m_table->cellForRowAtIndexPath({0, 3});
  ASSERT_TRUE(m_table->moveRow({0, 2}, {1, 1}));
  EXPECT_EQ(m_table->numberOfRowsInSection(0), 99);
  EXPECT_EQ(m_table->numberOfRowsInSection(1), 3);
  EXPECT_EQ(m_table->cellForRowAtIndexPath({1, 1}), moving);
  EXPECT_EQ(m_table->cellForRowAtIndexPath({0, 2}), after) << "the rows below move up";
  EXPECT_EQ(title({1, 0}), "other 0");
  EXPECT_EQ(title({1, 2}), "other 1");
  EXPECT_EQ(m_table->indexPathForSelectedRow(), (UIIndexPath{1, 1}));
  EXPECT_EQ(m_rows->sections[1][1], "row 2");
}

TEST_F(UITableViewTest, HeaderAndFooterTitlesHaveLabelsOfTheirOwn) {
  ASSERT_TRUE(m_table->headerLabelForSection(0));
  EXPECT_STREQ(m_table->headerLabelForSection(0)->text()->utf8String(), "Connection");
  ASSERT_TRUE(m_table->footerLabelForSection(0));
  EXPECT_STREQ(m_table->footerLabelForSection(0)->text()->utf8String(), "The address of the computer");
  EXPECT_EQ(m_table->headerLabelForSection(1), nullptr);
  EXPECT_GT(m_table->contentSize().height, 100 * 44);
}

// A cell whose content pins a view at its top and bottom with a least
// height takes the height of its content.
class GrowingCell final : public UITableViewCell {
 public:
  GrowingCell() : UITableViewCell(UITableViewCellStyle::kDefault, "grow"), m_label(UILabel::create()) {
    m_label->setNumberOfLines(0);
    contentView()->addSubview(m_label.get());
    NSLayoutConstraint::activateConstraints(
        {NSLayoutConstraint::edge(m_label.get(), NSLayoutAttribute::kLeft, contentView()),
         NSLayoutConstraint::edge(m_label.get(), NSLayoutAttribute::kRight, contentView()),
         NSLayoutConstraint::edge(m_label.get(), NSLayoutAttribute::kTop, contentView()),
         NSLayoutConstraint::edge(m_label.get(), NSLayoutAttribute::kBottom, contentView()),
         NSLayoutConstraint::heightAtLeast(m_label.get(), 88)});
  }
  UILabel* label() const { return m_label.get(); }

 private:
  ZSmartPtr<UILabel> m_label;
};

class Growing final : public UIObject, public MUITableViewDataSource, public MUITableViewDelegate {
 public:
  static constexpr char kClassName[] = "Growing";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<Growing, UIObject, MUITableViewDataSource, MUITableViewDelegate>(this, name);
  }
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return static_cast<int64_t>(lines.size()); }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath path) override {
    ZSmartPtr<GrowingCell> cell(new GrowingCell);
    std::string content;
    for (int i = 0; i < lines[path.row]; ++i) content += (i ? "\n" : "") + std::string("line");
    cell->label()->setText(text(note.empty() ? content : note).get());
    return cell;
  }
  double heightForRowAtIndexPath(UITableView*, UIIndexPath) override { return kUITableViewAutomaticDimension; }
  std::vector<int> lines;
  std::string note;
};

TEST(UITableViewHeights, AutomaticRowsTakeTheirContentsHeightAtLeastTheMinimum) {
  ZSmartPtr<Growing> rows(new Growing);
  rows->lines = {1, 20, 1};
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 2000}, UITableViewStyle::kGrouped);
  table->setEstimatedRowHeight(44);
  table->setDataSource(rows.get());
  table->setDelegate(rows.get());
  table->reloadData();
  const ZRect one = table->rectForRowAtIndexPath({0, 0});
  const ZRect twenty = table->rectForRowAtIndexPath({0, 1});
  EXPECT_EQ(one.height, 88);
  EXPECT_GT(twenty.height, 88 * 3);
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}).y, twenty.y + twenty.height) << "rows after it move down";
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->frame().height, twenty.height);
}

// Wherever the table is scrolled, the rows with cells are exactly those
// whose rectangles reach into the visible part, across sections of every
// size (empty ones included) with their headers and footers.
TEST(UITableViewScrolling, TheRowsInSightAreThoseInTheVisiblePartAtEveryOffset) {
  ZSmartPtr<Rows> rows(new Rows);
  const int counts[] = {3, 0, 17, 1, 40, 0, 0, 9};
  for (int count : counts) {
    rows->sections.emplace_back();
    for (int i = 0; i < count; ++i) rows->sections.back().push_back("r" + std::to_string(i));
  }
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 300}, UITableViewStyle::kGrouped);
  table->setDataSource(rows.get());
  table->reloadData();
  for (double offset = 0; offset <= table->contentSize().height; offset += 37) {
    table->setContentOffset({0, offset});
    const double top = table->contentOffset().y;
    std::vector<UIIndexPath> expected;
    for (int64_t s = 0; s < table->numberOfSections(); ++s)
      for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
        const ZRect rect = table->rectForRowAtIndexPath({s, r});
        if (rect.y < top + 300 && rect.y + rect.height > top) expected.push_back({s, r});
      }
    EXPECT_EQ(table->indexPathsForVisibleRows(), expected) << "at " << top;
  }
}

TEST(UITableViewHeights, ANarrowerTableMeasuresItsRowsAgainAndKeepsItsCells) {
  ZSmartPtr<Growing> rows(new Growing);
  rows->lines = {1};
  rows->note = "a long note that wraps onto more lines once the table is narrower, and more than four of them then";
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 600}, UITableViewStyle::kPlain);
  table->setDataSource(rows.get());
  table->setDelegate(rows.get());
  table->reloadData();
  UITableViewCell* cell = table->cellForRowAtIndexPath({0, 0});
  const double wide = table->rectForRowAtIndexPath({0, 0}).height;
  table->setFrame({0, 0, 120, 600});
  table->layoutIfNeeded();
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), cell) << "the cell stays";
  EXPECT_GT(table->rectForRowAtIndexPath({0, 0}).height, wide);
  EXPECT_EQ(cell->frame().width, 120);
}

TEST(UITableViewDataSource, ATableWithoutOneHasNoRowsAndOneThatWentIsNotCalled) {
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 480}, UITableViewStyle::kPlain);
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 0);
  ZSmartPtr<Rows> rows(new Rows);
  rows->sections = {{"a"}};
  table->setDataSource(rows.get());
  table->reloadData();
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  rows = nullptr;
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 0);
}

// A data source that answers nonsense: a negative count, then no cells.
class Careless final : public UIObject, public MUITableViewDataSource {
 public:
  static constexpr char kClassName[] = "Careless";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Careless, UIObject, MUITableViewDataSource>(this, name); }
  int64_t numberOfSectionsInTableView(UITableView*) override { return sections; }
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return rows; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView*, UIIndexPath) override { return nullptr; }
  int64_t sections = -3;
  int64_t rows = -5;
};

TEST(UITableViewDataSource, NegativeCountsMeanNoRowsAndAMissingCellShowsAnEmptyRow) {
  ZSmartPtr<Careless> source(new Careless);
  ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 480}, UITableViewStyle::kPlain);
  table->setDataSource(source.get());
  table->reloadData();
  EXPECT_EQ(table->numberOfSections(), 0);
  source->sections = 1;
  table->reloadData();
  EXPECT_EQ(table->numberOfRowsInSection(0), 0);
  source->rows = 2;
  table->reloadData();
  ASSERT_EQ(table->visibleCells().size(), 2u);
  EXPECT_STREQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text()->utf8String(), "");
}

}  // namespace
