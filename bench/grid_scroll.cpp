// What one scroll step of a long list of computers costs once every cell is
// loaded: the grid placing the cells in sight for a new offset, beside the
// toolkit's table doing the same for rows of the same height (reusing its
// cells), at growing lengths. Both should stay flat as the list grows.

#include <benchmark/benchmark.h>

#include "app/settings-ui/CYGridView.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UITableView.h"

namespace {

constexpr double kCellHeight = 100;

class GridCells final : public UIObject, public MCYGridViewDataSource {
 public:
  explicit GridCells(int64_t count) : m_count(count) {}
  ZSmartPtr<CYGridViewCell> cyGridViewCellForIndexPath(CYGridView* grid, UIIndexPath) override {
    ZSmartPtr<CYGridViewCell> cell = grid->dequeueReusableCellWithIdentifier(m_identifier.get());
    return cell ? cell : CYGridViewCell::create(m_identifier.get());
  }
  int64_t cyGridViewNumberOfCellsInSection(CYGridView*, int64_t) override { return m_count; }

 private:
  const int64_t m_count;
  const ZSmartPtr<ZString> m_identifier = zString("cell");
};

class TableRows final : public UIObject, public MUITableViewDataSource, public MUITableViewDelegate {
 public:
  explicit TableRows(int64_t count) : m_count(count) {}
  int64_t numberOfRowsInSection(UITableView*, int64_t) override { return m_count; }
  ZSmartPtr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, UIIndexPath) override {
    ZSmartPtr<UITableViewCell> cell = table->dequeueReusableCellWithIdentifier("row");
    return cell ? cell : UITableViewCell::create(UITableViewCellStyle::kDefault, "row");
  }
  double heightForRowAtIndexPath(UITableView*, UIIndexPath) override { return kCellHeight; }

 private:
  const int64_t m_count;
};

// Offsets a screen apart, round the whole content.
double nextOffset(double offset, double content) { return offset + 480 < content - 480 ? offset + 480 : 0; }

void gridScroll(benchmark::State& state) {
  const int64_t cells = state.range(0);
  const ZSmartPtr<GridCells> held(new GridCells(cells));
  GridCells* source = held.get();
  const ZSmartPtr<CYGridView> grid = CYGridView::create({0, 0, 320, 480});
  grid->setDataSource(source);
  grid->setCellSize({100, kCellHeight});
  // A cell stays in its slot once loaded: one lap first loads every slot, so
  // the steps measured only place cells.
  double offset = 0;
  do {
    offset = nextOffset(offset, grid->contentSize().height);
    grid->setContentOffset({0, offset});
    grid->layoutIfNeeded();
  } while (offset != 0);
  for (auto _ : state) {
    offset = nextOffset(offset, grid->contentSize().height);
    grid->setContentOffset({0, offset});
    grid->layoutIfNeeded();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["onView"] = static_cast<double>(grid->subviews().size());
  state.counters["content"] = grid->contentSize().height;
}

void tableScroll(benchmark::State& state) {
  const int64_t rows = state.range(0) / 3;
  const ZSmartPtr<TableRows> held(new TableRows(rows));
  TableRows* source = held.get();
  const ZSmartPtr<UITableView> table = UITableView::create({0, 0, 320, 480}, UITableViewStyle::kPlain);
  table->setDataSource(source);
  table->setDelegate(source);
  table->reloadData();
  double offset = 0;
  for (auto _ : state) {
    offset = nextOffset(offset, table->contentSize().height);
    table->setContentOffset({0, offset});
    table->layoutIfNeeded();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["onView"] = static_cast<double>(table->visibleCells().size());
}

}  // namespace

// Cells of the grid (three columns); the table has a third as many rows, so
// both are as long.
BENCHMARK(gridScroll)->RangeMultiplier(10)->Range(300, 300000);
BENCHMARK(tableScroll)->RangeMultiplier(10)->Range(300, 300000);
