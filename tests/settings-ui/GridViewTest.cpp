#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/settings-ui/CYGridView.h"
#include "platform/UIKit/UILabel.h"
#include "tests/settings-ui/EditorDriving.h"
#include "tests/uikit/RectCheck.h"

namespace {

// A grid's data source and delegate with sections of the test's choosing:
// cells tagged section * 1000 + row, reused through the grid's queue.
class GridSource final : public UIObject, public MCYGridViewDataSource, public MCYGridViewDelegate {
 public:
  static ZSmartPtr<GridSource> create() { return ZSmartPtr<GridSource>(new GridSource()); }

  bool responds(Optional method) const override {
    switch (method) {
      case Optional::viewForHeaderInSection: return headers;
      case Optional::isFullWidthCellInSection: return !fullWidth.empty();
      case Optional::heightForWidth: return heightRatio > 0;
    }
    return false;
  }
  ZSmartPtr<CYGridViewCell> cyGridViewCellForIndexPath(CYGridView* grid, UIIndexPath path) override {
    ++cellsAsked;
    asked.insert({path.section, path.row});
    ZSmartPtr<CYGridViewCell> cell = grid->dequeueReusableCellWithIdentifier(zString("cell").get());
    if (cell)
      ++reused;
    else
      cell = CYGridViewCell::create(zString("cell").get());
    cell->setTag(path.section * 1000 + path.row);
    cell->contentView()->setBackgroundColor(UIColor::create(0.2 + 0.15 * (path.row % 4), 0.4, 0.8, 1).get());
    return cell;
  }
  int64_t cyGridViewNumberOfCellsInSection(CYGridView*, int64_t section) override {
    return section < static_cast<int64_t>(sections.size()) ? sections[section] : 0;
  }
  int64_t numberOfSectionsInCYGridView(CYGridView*) override { return static_cast<int64_t>(sections.size()); }
  ZSmartPtr<UIView> cyGridViewViewForHeaderInSection(CYGridView*, int64_t section) override {
    ++headersAsked;
    ZSmartPtr<UILabel> label = UILabel::create();
    label->setTextUTF8(("Group " + std::to_string(section + 1)).c_str());
    label->setBackgroundColor(UIColor::lightGrayColor().get());
    return label;
  }
  bool cyGridViewIsFullWidthCellInSection(CYGridView*, int64_t section) override {
    return fullWidth.count(section) > 0;
  }
  double cyGridViewHeightForWidth(CYGridView*, double width) override { return width * heightRatio; }

  std::vector<int64_t> sections;
  std::set<int64_t> fullWidth;
  bool headers = false;
  double heightRatio = 0;
  int cellsAsked = 0;
  int reused = 0;
  int headersAsked = 0;
  std::set<std::pair<int64_t, int64_t>> asked;
};

ZSmartPtr<CYGridView> makeGrid(GridSource* source, ZRect frame) {
  ZSmartPtr<CYGridView> grid = CYGridView::create(frame);
  grid->setDataSource(source);
  grid->setGridDelegate(source);
  return grid;
}

struct FlexibleCase {
  double avail;
  int32_t columns;
  double width;
};

TEST(GridGeometry, FlexibleColumnsFillTheWidthWithAtLeastTheMinimum) {
  for (const FlexibleCase& c :
       {FlexibleCase{300, 2, 142.5}, FlexibleCase{295, 2, 140}, FlexibleCase{280, 1, 280}, FlexibleCase{139, 1, 139}}) {
    const ZSmartPtr<GridSource> source = GridSource::create();
    source->sections = {3};
    source->heightRatio = 0.5;
    // The insets are taken off the width first.
    const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, c.avail + 30, 500});
    grid->setGridContentInset({0, 10, 0, 20});
    grid->setMinCellSize({140, 100});
    grid->setMinHorizontalSpacing(15);
    grid->reloadData();
    EXPECT_EQ(grid->columns(), c.columns) << c.avail;
    EXPECT_EQ(grid->activeCellSize().width, c.width) << c.avail;
    EXPECT_EQ(grid->activeCellSize().height, c.width * 0.5) << "the delegate's height for the width";
    EXPECT_EQ(grid->extraHorizontalGap(), 0);
    EXPECT_EQ(grid->cellForRowAtIndexPath({0, 0})->frame().x, 10);
  }
}

TEST(GridGeometry, AFlexibleGridWithoutAHeightKeepsTheMinimumHeight) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {1};
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 300, 500});
  grid->setMinCellSize({140, 90});
  grid->reloadData();
  EXPECT_EQ(grid->activeCellSize().height, 90);
}

struct FixedCase {
  double avail;
  double gap;
  std::vector<double> xs;
};

TEST(GridGeometry, FixedCellsShareTheWidthLeftOver) {
  for (const FixedCase& c : {FixedCase{340, 5, {5, 120, 235}}, FixedCase{320, 0, {0, 110, 220}}}) {
    const ZSmartPtr<GridSource> source = GridSource::create();
    source->sections = {3};
    const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, c.avail + 8, 500});
    grid->setGridContentInset({0, 8, 0, 0});
    grid->setMinHorizontalSpacing(10);
    grid->setCellSize({100, 80});
    EXPECT_EQ(grid->columns(), 3) << c.avail;
    EXPECT_EQ(grid->extraHorizontalGap(), c.gap) << c.avail;
    for (int64_t row = 0; row < 3; ++row)
      EXPECT_TRUE(sameRect(grid->cellForRowAtIndexPath({0, row})->frame(), {8 + c.xs[row], 0, 100, 80})) << c.avail;
  }
}

TEST(GridGeometry, AFixedCellWiderThanTheGridIsNarrowedToIt) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {2};
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 144, 500});
  grid->setGridContentInset({0, 10, 0, 14});
  grid->setMinHorizontalSpacing(10);
  grid->setCellSize({245, 50});
  EXPECT_EQ(grid->columns(), 1);
  EXPECT_TRUE(sameRect(grid->cellForRowAtIndexPath({0, 0})->frame(), {10, 0, 120, 50}));
  EXPECT_EQ(grid->activeCellSize().width, 245) << "the size asked for stays";
}

TEST(GridGeometry, SectionHeightsAndTheContentSize) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {7, 0, 4};
  source->fullWidth = {2};
  source->headers = true;
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 330, 2000});
  grid->setGridContentInset({12, 0, 8, 0});
  grid->setSectionHeaderHeight(30);
  grid->setVerticalSpacing(10);
  grid->setFullWidthHeight(64);
  grid->setCellSize({110, 100});
  EXPECT_EQ(grid->columns(), 3);
  EXPECT_EQ(grid->sectionHeight(0), 320) << "7 cells in 3 columns: 3 rows";
  EXPECT_EQ(grid->sectionHeight(1), 0);
  EXPECT_EQ(grid->sectionHeight(2), 64) << "full width: the full-width height whatever the count";
  EXPECT_EQ(grid->contentSize().height, 12 + 30 + 320 + 30 + 0 + 30 + 64 + 8);
  EXPECT_EQ(grid->contentSize().width, 330);
  EXPECT_TRUE(sameRect(grid->cellForRowAtIndexPath({0, 6})->frame(), {0, 12 + 30 + 220, 110, 100}));
  EXPECT_TRUE(sameRect(grid->cellForRowAtIndexPath({2, 0})->frame(), {0, 12 + 30 + 320 + 30 + 30, 330, 64}));
  EXPECT_EQ(source->headersAsked, 3) << "every section's header is asked";
}

TEST(GridGeometry, AFractionalCellHeightStaysWithinItsSection) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {1, 1};
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 100, 500});
  grid->setCellSize({100, 100.5});
  EXPECT_EQ(grid->sectionHeight(0), 101);
  EXPECT_EQ(grid->cellForRowAtIndexPath({1, 0})->frame().y, 101);
  EXPECT_EQ(grid->contentSize().height, 202);
}

TEST(GridSplash, ItCoversTheGridUntilThereAreSections) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 64, 320, 400});
  const ZSmartPtr<UIView> splash = UIView::create();
  grid->setSplashView(splash.get());
  grid->setCellSize({100, 100});
  grid->layoutIfNeeded();
  ASSERT_EQ(splash->superview(), grid.get());
  EXPECT_TRUE(sameRect(splash->frame(), {0, 0, 320, 400})) << "the part of the grid in sight";
  source->sections = {2};
  grid->reloadData();
  EXPECT_EQ(splash->superview(), nullptr);
  EXPECT_TRUE(grid->cellForRowAtIndexPath({0, 1}));
}

TEST(GridReuse, QueuesKeepTenCellsAndGiveTheLastFirst) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {12};
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 100, 2000});
  grid->setCellSize({100, 100});
  ASSERT_EQ(source->cellsAsked, 12);
  std::vector<UIView*> loaded;
  for (int64_t row = 0; row < 12; ++row) loaded.push_back(grid->cellForRowAtIndexPath({0, row}));
  source->sections = {};
  grid->reloadData();
  for (int64_t row = 9; row >= 0; --row) {
    const ZSmartPtr<CYGridViewCell> cell = grid->dequeueReusableCellWithIdentifier(zString("cell").get());
    ASSERT_TRUE(cell) << row;
    EXPECT_EQ(cell.get(), loaded[row]) << "last in, first out; the eleventh and twelfth were dropped";
    EXPECT_EQ(cell->superview(), nullptr);
  }
  EXPECT_FALSE(grid->dequeueReusableCellWithIdentifier(zString("cell").get()));
  EXPECT_FALSE(grid->dequeueReusableCellWithIdentifier(nullptr));
  EXPECT_FALSE(grid->dequeueReusableCellWithIdentifier(zString("other").get()));
}

TEST(GridReuse, ACellOutOfSightLeavesTheViewButKeepsItsSlot) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {30};
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 200, 300});
  grid->setCellSize({100, 100});
  EXPECT_EQ(source->cellsAsked, 6) << "only the cells in sight";
  CYGridViewCell* first = grid->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  grid->setContentOffset({0, 500});
  grid->layoutIfNeeded();
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(grid->cellForRowAtIndexPath({0, 0}), first);
  EXPECT_FALSE(grid->cellForRowAtIndexPath({0, 29}));
  grid->setContentOffset({0, 0});
  grid->layoutIfNeeded();
  EXPECT_EQ(first->superview(), grid.get());
  EXPECT_EQ(source->cellsAsked, static_cast<int>(source->asked.size())) << "each slot asked once";
  EXPECT_EQ(source->reused, 0) << "out of sight is not queued";
}

TEST(GridEditing, SlotsAndSectionsComeAndGo) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {3, 2};
  source->headers = true;
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 300, 1000});
  grid->setSectionHeaderHeight(20);
  grid->setCellSize({100, 100});
  CYGridViewCell* removed = grid->cellForRowAtIndexPath({0, 1});
  grid->removeCellAtIndexPath({0, 1});
  EXPECT_EQ(grid->cellForRowAtIndexPath({0, 1})->tag(), 2) << "the next slot moves up";
  EXPECT_EQ(grid->dequeueReusableCellWithIdentifier(zString("cell").get()).get(), removed) << "queued";

  // Held, so the new cell cannot be given the replaced one's freed address.
  const ZSmartPtr<CYGridViewCell> replaced(grid->cellForRowAtIndexPath({0, 0}));
  const int asked = source->cellsAsked;
  grid->replaceCellAtIndexPath({0, 0});
  EXPECT_NE(grid->cellForRowAtIndexPath({0, 0}), replaced.get()) << "asked again for the slot in sight";
  EXPECT_EQ(source->cellsAsked, asked + 1);
  EXPECT_FALSE(grid->dequeueReusableCellWithIdentifier(zString("cell").get())) << "a replaced cell is not queued";

  grid->addCellAtIndexPath({1, 0});
  EXPECT_EQ(grid->cellForRowAtIndexPath({1, 0})->tag(), 1000) << "the new empty slot asked for its cell";
  source->sections = {2, 3, 4};
  grid->addSection(2);
  EXPECT_TRUE(grid->cellForRowAtIndexPath({2, 3}));
  grid->removeSection(0);
  EXPECT_TRUE(grid->cellForRowAtIndexPath({1, 3}));
  EXPECT_FALSE(grid->cellForRowAtIndexPath({2, 0}));

  const int headers = source->headersAsked;
  grid->reloadSectionHeaders();
  EXPECT_EQ(source->headersAsked, headers) << "no relayout";
  grid->updateVisible();
  EXPECT_EQ(source->headersAsked, headers + 2);
  grid->updateSectionHeader(0);
  EXPECT_EQ(source->headersAsked, headers + 3);
}

TEST(GridAnimation, AnAnimatedCellSizeMovesTheCellsOverHalfASecond) {
  UIDriver driver;
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {4};
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 400, 400});
  grid->setCellSize({100, 100});
  CYGridViewCell* second = grid->cellForRowAtIndexPath({0, 1});
  grid->setCellSize({200, 100}, true);
  EXPECT_TRUE(sameRect(second->frame(), {200, 0, 200, 100}));
  EXPECT_TRUE(sameRect(second->presentationFrame(), {100, 0, 100, 100}));
  driver.clock()->advance(CYGridView::kCellSizeAnimationDuration);
  EXPECT_FALSE(second->isAnimating());
  grid->setCellSize({100, 100}, false);
  EXPECT_FALSE(second->isAnimating());
}

// Seeded random layouts: every cell, as the user scrolls the whole grid, lies
// within the content and shares no area with another.
TEST(GridProperty, CellsNeverOverlapAndStayWithinTheContent) {
  std::mt19937 random(20261228);
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  auto count = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  for (int layout = 0; layout < 200; ++layout) {
    const ZSmartPtr<GridSource> source = GridSource::create();
    const int sections = count(0, 5);
    for (int s = 0; s < sections; ++s) {
      const bool full = count(0, 4) == 0;
      if (full) source->fullWidth.insert(s);
      source->sections.push_back(full ? 1 : count(0, 25));
    }
    source->headers = count(0, 1) == 1;
    const double width = std::round(uniform(120, 1100));
    const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, width, std::round(uniform(100, 800))});
    grid->setGridContentInset({std::round(uniform(0, 40)), std::round(uniform(0, 30)), std::round(uniform(0, 40)),
                               std::round(uniform(0, 30))});
    grid->setSectionHeaderHeight(source->headers ? std::round(uniform(10, 40)) : 0);
    grid->setVerticalSpacing(std::round(uniform(1, 20)));
    grid->setMinHorizontalSpacing(std::round(uniform(1, 20)));
    grid->setFullWidthHeight(std::round(uniform(20, 120)));
    if (count(0, 1) == 1) {
      source->heightRatio = uniform(0.3, 1.4);
      grid->setMinCellSize({std::round(uniform(40, 200)), std::round(uniform(30, 150))});
    }
    // Screens give fixed sizes in whole points; a flexible grid's widths
    // and heights come out fractional.
    grid->setCellSize({std::round(uniform(40, 250)), std::round(uniform(30, 200))});
    const ZSize content = grid->contentSize();
    std::string what = "layout " + std::to_string(layout);
    ASSERT_GE(grid->columns(), 1) << what;
    std::vector<ZRect> cells;
    std::set<const UIView*> seen;
    for (double y = 0; y < content.height + grid->frame().height; y += grid->frame().height / 2) {
      grid->setContentOffset({0, y});
      grid->layoutIfNeeded();
      for (const ZSmartPtr<UIView>& view : grid->subviews()) {
        if (!view->castTo(CYGridViewCell::kClassName) || !seen.insert(view.get()).second) continue;
        cells.push_back(view->frame());
      }
    }
    int64_t total = 0;
    for (int64_t n : source->sections) total += n;
    EXPECT_EQ(static_cast<int64_t>(cells.size()), total) << what << ": every cell came into sight once";
    for (size_t i = 0; i < cells.size(); ++i) {
      const ZRect& a = cells[i];
      EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= content.width && a.y + a.height <= content.height)
          << what << ": cell " << a.x << "," << a.y << " " << a.width << "x" << a.height << " outside " << content.width
          << "x" << content.height;
      for (size_t j = i + 1; j < cells.size(); ++j) {
        const ZRect& b = cells[j];
        const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
        EXPECT_FALSE(overlap) << what << ": " << a.x << "," << a.y << " meets " << b.x << "," << b.y;
      }
    }
  }
}

TEST(GridSnapshot, AGridWithHeadersAndAFullWidthSectionLooksAsGolden) {
  const ZSmartPtr<GridSource> source = GridSource::create();
  source->sections = {5, 1};
  source->fullWidth = {1};
  source->headers = true;
  const ZSmartPtr<CYGridView> grid = makeGrid(source.get(), {0, 0, 320, 400});
  grid->setBackgroundColor(UIColor::whiteColor().get());
  grid->setGridContentInset({10, 10, 10, 10});
  grid->setSectionHeaderHeight(24);
  grid->setVerticalSpacing(10);
  grid->setMinHorizontalSpacing(10);
  grid->setFullWidthHeight(60);
  grid->setCellSize({90, 70});
  settings_ui_test::expectLooksAsGolden(grid.get(), "settings-ui/grid");
}

}  // namespace
