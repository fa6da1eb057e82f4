#include "app/settings-ui/CYBoxLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CYBoxItem> row() {
  // 40 + hideable 10 + 30 + hideable 20: 100 wide, 70 without the hideable.
  return {{{40, 10}, false}, {{10, 1}, true}, {{30, 20}, false}, {{20, 5}, true}};
}

TEST(BoxLayout, ARowHidesItsHideablesOnlyWhileTooNarrow) {
  struct Case {
    double width;
    bool hides;
    double firstX;
  };
  // Wide, exactly fitting, too narrow, then wide again: nothing stays hidden.
  for (const Case& c :
       {Case{200, false, 50}, Case{100, false, 0}, Case{99, true, 15}, Case{80, true, 5}, Case{300, false, 100}}) {
    SCOPED_TRACE(c.width);
    const std::vector<CYBoxPlacement> placed = cyBoxLayoutRow(row(), c.width);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[1].hidden, c.hides);
    EXPECT_EQ(placed[3].hidden, c.hides);
    EXPECT_FALSE(placed[0].hidden);
    EXPECT_EQ(placed[0].x, c.firstX);
    EXPECT_EQ(placed[0].y, 0);
    EXPECT_EQ(placed[2].x, c.firstX + (c.hides ? 40 : 50));
    EXPECT_EQ(placed[2].height, 20);
  }
}

TEST(BoxLayout, ARowStillTooNarrowOverflowsBothSidesEqually) {
  const std::vector<CYBoxPlacement> placed = cyBoxLayoutRow(row(), 30);
  // 70 points in 30: ceil(-20) on the left, 20 past the right edge.
  EXPECT_EQ(placed[0].x, -20);
  EXPECT_EQ(placed[2].x + placed[2].width, 50);
  // An odd overflow rounds the start up.
  EXPECT_EQ(cyBoxLayoutRow(row(), 31)[0].x, -19);
}

TEST(BoxLayout, AColumnNeverHidesAndSpansTheWidth) {
  const std::vector<CYBoxPlacement> placed = cyBoxLayoutColumn(row(), {5, 20});
  double y = -8;  // ceil((20 - 36) / 2)
  for (size_t i = 0; i < placed.size(); ++i) {
    EXPECT_FALSE(placed[i].hidden);
    EXPECT_EQ(placed[i].x, 0);
    EXPECT_EQ(placed[i].width, 5);
    EXPECT_EQ(placed[i].y, y);
    y += row()[i].size.height;
  }
}

TEST(BoxLayout, EmptyBoxesTakeNoRoom) {
  EXPECT_TRUE(cyBoxLayoutRow({}, 100).empty());
  EXPECT_TRUE(cyBoxLayoutColumn({}, {100, 100}).empty());
  const CYBoxSize size = cyBoxFittingSize({}, false);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
}

TEST(BoxLayout, FittingSizeSumsAlongAndTakesTheLargestAcross) {
  const CYBoxSize across = cyBoxFittingSize(row(), false);
  EXPECT_EQ(across.width, 100);
  EXPECT_EQ(across.height, 20);
  const CYBoxSize down = cyBoxFittingSize(row(), true);
  EXPECT_EQ(down.width, 40);
  EXPECT_EQ(down.height, 36);
}

}  // namespace
