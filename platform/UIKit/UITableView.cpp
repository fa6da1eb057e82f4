#include "platform/UIKit/UITableView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZLogger.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIFont.h"

namespace {

constexpr double kPlainHeaderHeight = 28;
constexpr double kGroupedTitledHeaderHeight = 38;
constexpr double kGroupedGapHeight = 18;
constexpr double kTitleFontSize = 13;
constexpr double kFooterPadding = 14;
// Rows of a section are counted in 64 bits, but no table holds more cells
// than fit a screen; a data source's count beyond this is taken as this.
constexpr int64_t kMaxRowsInSection = int64_t{1} << 31;

ZSmartPtr<UILabel> titleLabel(ZSmartPtr<ZString> title, bool footer) {
  if (!title || title->length() == 0) return nullptr;
  ZSmartPtr<UILabel> label = UILabel::create();
  label->setText(title.get());
  label->setFont(UIFont::systemFontOfSize(kTitleFontSize).get());
  label->setTextColor(UIColor::secondaryLabelColor().get());
  label->setNumberOfLines(footer ? 0 : 1);
  return label;
}

}  // namespace

double MUITableViewDelegate::heightForRowAtIndexPath(UITableView* table, UIIndexPath) { return table->rowHeight(); }

UITableViewCellEditingStyle MUITableViewDelegate::editingStyleForRowAtIndexPath(UITableView* table,
                                                                                UIIndexPath indexPath) {
  const ZSmartPtr<MUITableViewDataSource> source = table->dataSource();
  return source && source->canEditRowAtIndexPath(table, indexPath) ? UITableViewCellEditingStyle::kDelete
                                                                   : UITableViewCellEditingStyle::kNone;
}

ZSmartPtr<UITableView> UITableView::create(const ZRect& frame, UITableViewStyle style) {
  return ZSmartPtr<UITableView>(new UITableView(frame, style));
}

UITableView::UITableView(const ZRect& frame, UITableViewStyle style) : UIView(frame), m_style(style) {
  setBackgroundColor(
      (style == UITableViewStyle::kGrouped ? UIColor::systemGroupedBackgroundColor() : UIColor::systemBackgroundColor())
          .get());
}

void UITableView::setTableHeaderView(UIView* view) {
  if (m_tableHeaderView) m_tableHeaderView->removeFromSuperview();
  m_tableHeaderView.reset(view);
  if (view) addSubview(view);
  computeOffsets();
  setNeedsLayout();
}

void UITableView::setTableFooterView(UIView* view) {
  if (m_tableFooterView) m_tableFooterView->removeFromSuperview();
  m_tableFooterView.reset(view);
  if (view) addSubview(view);
  computeOffsets();
  setNeedsLayout();
}

int64_t UITableView::numberOfRowsInSection(int64_t section) const {
  return section >= 0 && section < numberOfSections() ? m_sections[section].rows : 0;
}

bool UITableView::exists(UIIndexPath path) const {
  return path.found() && path.section < numberOfSections() && path.row < m_sections[path.section].rows;
}

double UITableView::rowHeightFor(UIIndexPath path) const {
  const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate();
  const double height =
      delegate ? delegate->heightForRowAtIndexPath(const_cast<UITableView*>(this), path) : m_rowHeight;
  if (height == kUITableViewAutomaticDimension) return kUITableViewAutomaticDimension;
  return std::isfinite(height) && height >= 0 ? height : 0;
}

void UITableView::rebuildSections() {
  for (Section& section : m_sections) {
    if (section.header) section.header->removeFromSuperview();
    if (section.footer) section.footer->removeFromSuperview();
  }
  m_sections.clear();
  const ZSmartPtr<MUITableViewDataSource> source = dataSource();
  if (!source) return computeOffsets();
  const int64_t count = std::clamp<int64_t>(source->numberOfSectionsInTableView(this), 0, kMaxRowsInSection);
  const bool grouped = m_style == UITableViewStyle::kGrouped;
  const double width = bounds().width;
  m_sections.resize(count);
  for (int64_t s = 0; s < count; ++s) {
    Section& section = m_sections[s];
    section.rows = std::clamp<int64_t>(source->numberOfRowsInSection(this, s), 0, kMaxRowsInSection);
    section.header = titleLabel(source->titleForHeaderInSection(this, s), false);
    section.footer = titleLabel(source->titleForFooterInSection(this, s), true);
    if (section.header) addSubview(section.header.get());
    if (section.footer) addSubview(section.footer.get());
    section.headerHeight = section.header ? (grouped ? kGroupedTitledHeaderHeight : kPlainHeaderHeight)
                                          : (grouped ? kGroupedGapHeight : 0);
    section.footerHeight = footerHeight(section, width);
    section.heights.resize(section.rows);
    section.measured.assign(section.rows, false);
    for (int64_t r = 0; r < section.rows; ++r) {
      const double height = rowHeightFor({s, r});
      section.heights[r] = height == kUITableViewAutomaticDimension ? m_estimatedRowHeight : height;
      section.measured[r] = height != kUITableViewAutomaticDimension;
    }
  }
  computeOffsets();
}

double UITableView::footerHeight(const Section& section, double width) const {
  if (section.footer)
    return section.footer->sizeThatFits({width - 2 * UITableViewCell::kMargin, 0}).height + kFooterPadding;
  return m_style == UITableViewStyle::kGrouped ? kGroupedGapHeight : 0;
}

void UITableView::computeOffsets() {
  double y = m_tableHeaderView ? m_tableHeaderView->frame().height : 0;
  for (Section& section : m_sections) {
    section.top = y;
    y += section.headerHeight;
    section.rowTops.resize(section.heights.size() + 1);
    for (size_t r = 0; r < section.heights.size(); ++r) {
      section.rowTops[r] = y;
      y += section.heights[r];
    }
    section.rowTops.back() = y;
    y += section.footerHeight;
  }
  m_rowsEnd = y;
}

double UITableView::contentHeight() const {
  return m_rowsEnd + (m_tableFooterView ? m_tableFooterView->frame().height : 0);
}

ZSize UITableView::contentSize() const { return {bounds().width, contentHeight()}; }

double UITableView::rowTop(UIIndexPath path) const { return m_sections[path.section].rowTops[path.row]; }

ZRect UITableView::rectForRowAtIndexPath(UIIndexPath path) const {
  if (!exists(path)) return {};
  return {0, rowTop(path), bounds().width, m_sections[path.section].heights[path.row]};
}

void UITableView::setContentOffset(ZPoint offset) {
  const double most = std::max(0.0, contentHeight() - bounds().height);
  m_contentOffset = {0, std::clamp(std::isfinite(offset.y) ? offset.y : 0, 0.0, most)};
  layoutVisibleRows();
}

void UITableView::scrollToRowAtIndexPath(UIIndexPath path) {
  if (!exists(path)) return;
  const ZRect row = rectForRowAtIndexPath(path);
  if (row.y < m_contentOffset.y) return setContentOffset({0, row.y});
  if (row.y + row.height > m_contentOffset.y + bounds().height)
    return setContentOffset({0, row.y + row.height - bounds().height});
}

void UITableView::enqueue(UITableViewCell* cell) {
  const ZSmartPtr<UITableViewCell> held(cell);
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) m_reuse[cell->reuseIdentifier()].push_back(held);
}

void UITableView::recycleAll() {
  for (auto& [path, cell] : m_visible) enqueue(cell.get());
  m_visible.clear();
}

ZSmartPtr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const char* identifier) {
  if (!identifier) return nullptr;
  const auto found = m_reuse.find(identifier);
  if (found == m_reuse.end() || found->second.empty()) return nullptr;
  ZSmartPtr<UITableViewCell> cell = found->second.back();
  found->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

void UITableView::configureForEditing(UITableViewCell* cell, UIIndexPath path) const {
  auto* self = const_cast<UITableView*>(this);
  const ZSmartPtr<MUITableViewDataSource> source = dataSource();
  const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate();
  UITableViewCellEditingStyle style = UITableViewCellEditingStyle::kNone;
  if (delegate) {
    style = delegate->editingStyleForRowAtIndexPath(self, path);
  } else if (source && source->canEditRowAtIndexPath(self, path)) {
    style = UITableViewCellEditingStyle::kDelete;
  }
  cell->setEditingStyle(style);
  cell->setTableIndentsWhileEditing(!delegate || delegate->shouldIndentWhileEditingRowAtIndexPath(self, path));
  cell->setReorderAllowed(source && source->responds(MUITableViewDataSource::Optional::moveRow) &&
                          source->canMoveRowAtIndexPath(self, path));
  cell->setEditing(m_editing);
}

ZSmartPtr<UITableViewCell> UITableView::makeCell(UIIndexPath path) {
  const ZSmartPtr<MUITableViewDataSource> source = dataSource();
  ZSmartPtr<UITableViewCell> cell = source ? source->cellForRowAtIndexPath(this, path) : nullptr;
  if (!cell) {
    // The platform stops here; a row without a cell shows empty instead.
    zLog("UITableView", this, kZLogLevelError, "the data source gave no cell for a row");
    cell = UITableViewCell::create(UITableViewCellStyle::kDefault, nullptr);
  }
  configureForEditing(cell.get(), path);
  cell->setSelected(path == m_selected);
  return cell;
}

std::vector<UIIndexPath> UITableView::rowsInSight() const {
  const double top = m_contentOffset.y;
  const double bottom = top + bounds().height;
  std::vector<UIIndexPath> paths;
  // The first section whose end lies below the top, then in it the first
  // row that does: both found by halving, so a scroll costs the rows in
  // sight, not the rows above them.
  auto first = std::upper_bound(m_sections.begin(), m_sections.end(), top,
                                [](double y, const Section& section) { return y < section.rowTops.back(); });
  for (auto it = first; it != m_sections.end() && it->top < bottom; ++it) {
    const int64_t s = it - m_sections.begin();
    const auto ends = it->rowTops.begin() + 1;
    int64_t r = std::upper_bound(ends, it->rowTops.end(), top) - ends;
    for (; r < it->rows && it->rowTops[r] < bottom; ++r) {
      if (it->rowTops[r + 1] > top) paths.push_back({s, r});
    }
  }
  return paths;
}

void UITableView::layoutVisibleRows() {
  if (m_laying) return;
  m_laying = true;
  const double width = bounds().width;
  // Rows measured for the first time may push others out of sight or pull
  // them in: the rows in sight are worked out again until no height changes.
  std::vector<UIIndexPath> paths;
  for (bool heightsChanged = true; heightsChanged;) {
    heightsChanged = false;
    paths = rowsInSight();
    // Cells that left go to the queue first, so the new rows can take them.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
      if (std::binary_search(paths.begin(), paths.end(), it->first)) {
        ++it;
        continue;
      }
      enqueue(it->second.get());
      it = m_visible.erase(it);
    }
    for (const UIIndexPath& path : paths) {
      Section& section = m_sections[path.section];
      ZSmartPtr<UITableViewCell>& cell = m_visible[path];
      const bool isNew = !cell;
      if (isNew) cell = makeCell(path);
      if (isNew) {
        insertSubview(cell.get(), 0);
        if (const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate())
          delegate->willDisplayCell(this, cell.get(), path);
      }
      if (section.measured[path.row]) continue;
      cell->setFrame({0, 0, width, section.heights[path.row]});
      cell->updateConstraintsIfNeeded();
      cell->layoutIfNeeded();
      section.heights[path.row] = cell->sizeThatFits({width, 0}).height;
      section.measured[path.row] = true;
      heightsChanged = true;
    }
    if (heightsChanged) computeOffsets();
  }
  for (const UIIndexPath& path : paths) {
    UITableViewCell* cell = m_visible[path].get();
    cell->setFrame(rectForRowAtIndexPath(path));
    cell->updateConstraintsIfNeeded();
    cell->layoutIfNeeded();
  }
  m_laying = false;
  placeTitles();
}

void UITableView::placeTitles() {
  const double width = bounds().width;
  const double margin = UITableViewCell::kMargin;
  for (const Section& section : m_sections) {
    if (section.header) {
      const double high = section.header->sizeThatFits({}).height;
      section.header->setFrame({margin, section.top + section.headerHeight - high - 6, width - 2 * margin, high});
    }
    if (section.footer) {
      const double y = section.rowTops.back();
      section.footer->setFrame({margin, y + 6, width - 2 * margin, section.footerHeight - kFooterPadding});
    }
  }
  if (m_tableHeaderView) {
    const ZRect f = m_tableHeaderView->frame();
    m_tableHeaderView->setFrame({0, 0, width, f.height});
  }
  if (m_tableFooterView) {
    const ZRect f = m_tableFooterView->frame();
    m_tableFooterView->setFrame({0, contentHeight() - f.height, width, f.height});
  }
}

void UITableView::reloadData() {
  recycleAll();
  rebuildSections();
  if (!exists(m_selected)) m_selected = UIIndexPath::notFound();
  setContentOffset(m_contentOffset);
}

void UITableView::reloadRowsAtIndexPaths(const std::vector<UIIndexPath>& paths) {
  for (const UIIndexPath& path : paths) {
    if (!exists(path)) continue;
    Section& section = m_sections[path.section];
    const double height = rowHeightFor(path);
    section.heights[path.row] = height == kUITableViewAutomaticDimension ? m_estimatedRowHeight : height;
    section.measured[path.row] = height != kUITableViewAutomaticDimension;
    const auto visible = m_visible.find(path);
    if (visible == m_visible.end()) continue;
    enqueue(visible->second.get());
    m_visible.erase(visible);
  }
  computeOffsets();
  layoutVisibleRows();
}

void UITableView::beginUpdates() { ++m_updateDepth; }

void UITableView::endUpdates() {
  if (m_updateDepth == 0) return;
  if (--m_updateDepth > 0) return;
  applyPendingUpdates();
}

void UITableView::applyPendingUpdates() {
  if (m_updatesPending) {
    m_updatesPending = false;
    // Rows moved under the visible cells: they are asked for again.
    recycleAll();
    const UIIndexPath selected = m_selected;
    rebuildSections();
    if (!exists(selected)) m_selected = UIIndexPath::notFound();
  } else {
    // Heights only: kept cells, new heights.
    for (int64_t s = 0; s < numberOfSections(); ++s) {
      Section& section = m_sections[s];
      for (int64_t r = 0; r < section.rows; ++r) {
        const double height = rowHeightFor({s, r});
        if (height != kUITableViewAutomaticDimension) section.heights[r] = height;
        section.measured[r] = height != kUITableViewAutomaticDimension;
      }
    }
    computeOffsets();
  }
  setContentOffset(m_contentOffset);
}

void UITableView::insertRowsAtIndexPaths(const std::vector<UIIndexPath>& paths) {
  if (paths.empty()) return;
  // The selection stays with its row: each insertion at or above it in its
  // section moves it down, counted in the new rows' order.
  std::vector<UIIndexPath> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  for (const UIIndexPath& path : sorted)
    if (m_selected.found() && path.section == m_selected.section && path.row <= m_selected.row) ++m_selected.row;
  m_updatesPending = true;
  if (m_updateDepth == 0) applyPendingUpdates();
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<UIIndexPath>& paths) {
  if (paths.empty()) return;
  if (std::find(paths.begin(), paths.end(), m_selected) != paths.end()) m_selected = UIIndexPath::notFound();
  // Deletions above the selection in its section move it up; they count in
  // the old rows, so the lowest goes first.
  std::vector<UIIndexPath> sorted = paths;
  std::sort(sorted.rbegin(), sorted.rend());
  for (const UIIndexPath& path : sorted)
    if (m_selected.found() && path.section == m_selected.section && path.row < m_selected.row) --m_selected.row;
  m_updatesPending = true;
  if (m_updateDepth == 0) applyPendingUpdates();
}

UITableViewCell* UITableView::cellForRowAtIndexPath(UIIndexPath path) const {
  const auto found = m_visible.find(path);
  return found == m_visible.end() ? nullptr : found->second.get();
}

UIIndexPath UITableView::indexPathForCell(const UITableViewCell* cell) const {
  for (const auto& [path, visible] : m_visible)
    if (visible.get() == cell) return path;
  return UIIndexPath::notFound();
}

std::vector<UITableViewCell*> UITableView::visibleCells() const {
  std::vector<UITableViewCell*> cells;
  for (const auto& [path, cell] : m_visible) cells.push_back(cell.get());
  return cells;
}

std::vector<UIIndexPath> UITableView::indexPathsForVisibleRows() const {
  std::vector<UIIndexPath> paths;
  for (const auto& [path, cell] : m_visible) paths.push_back(path);
  return paths;
}

UILabel* UITableView::headerLabelForSection(int64_t section) const {
  return section >= 0 && section < numberOfSections() ? m_sections[section].header.get() : nullptr;
}

UILabel* UITableView::footerLabelForSection(int64_t section) const {
  return section >= 0 && section < numberOfSections() ? m_sections[section].footer.get() : nullptr;
}

void UITableView::selectRowAtIndexPath(UIIndexPath path, bool) {
  if (m_selected.found() && m_selected != path)
    if (UITableViewCell* old = cellForRowAtIndexPath(m_selected)) old->setSelected(false);
  m_selected = exists(path) ? path : UIIndexPath::notFound();
  if (UITableViewCell* cell = cellForRowAtIndexPath(m_selected)) cell->setSelected(true);
}

void UITableView::deselectRowAtIndexPath(UIIndexPath path, bool) {
  if (path != m_selected) return;
  if (UITableViewCell* cell = cellForRowAtIndexPath(path)) cell->setSelected(false);
  m_selected = UIIndexPath::notFound();
}

void UITableView::setEditing(bool editing, bool) {
  if (m_editing == editing) return;
  m_editing = editing;
  for (const auto& [path, cell] : m_visible) configureForEditing(cell.get(), path);
  layoutVisibleRows();
}

bool UITableView::tapRow(UIIndexPath path) {
  if (!exists(path) || !(m_editing ? m_allowsSelectionDuringEditing : m_allowsSelection)) return false;
  const ZSmartPtr<UITableView> held(this);
  const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate();
  const UIIndexPath chosen = delegate ? delegate->willSelectRowAtIndexPath(this, path) : path;
  if (!exists(chosen)) return false;
  const UIIndexPath previous = m_selected;
  if (previous.found() && previous != chosen) {
    deselectRowAtIndexPath(previous);
    if (delegate) delegate->didDeselectRowAtIndexPath(this, previous);
  }
  selectRowAtIndexPath(chosen);
  if (delegate) delegate->didSelectRowAtIndexPath(this, chosen);
  return true;
}

bool UITableView::tapAccessory(UIIndexPath path) {
  UITableViewCell* cell = cellForRowAtIndexPath(path);
  if (!cell) return false;
  const UITableViewCellAccessoryType type = cell->shownAccessoryType();
  if (cell->accessoryView() || type == UITableViewCellAccessoryType::kNone) return false;
  if (type != UITableViewCellAccessoryType::kDetailButton &&
      type != UITableViewCellAccessoryType::kDetailDisclosureButton)
    return tapRow(path);
  const ZSmartPtr<UITableView> held(this);
  if (const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate())
    delegate->accessoryButtonTappedForRowWithIndexPath(this, path);
  return true;
}

bool UITableView::swipeDelete(UIIndexPath path) {
  const ZSmartPtr<MUITableViewDataSource> source = dataSource();
  if (!exists(path) || !source || !source->responds(MUITableViewDataSource::Optional::commitEditingStyle) ||
      !source->canEditRowAtIndexPath(this, path))
    return false;
  const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate();
  const UITableViewCellEditingStyle style =
      delegate ? delegate->editingStyleForRowAtIndexPath(this, path) : UITableViewCellEditingStyle::kDelete;
  if (style != UITableViewCellEditingStyle::kDelete) return false;
  const ZSmartPtr<UITableView> held(this);
  source->commitEditingStyle(this, UITableViewCellEditingStyle::kDelete, path);
  return true;
}

UIIndexPath UITableView::movedPath(UIIndexPath path, UIIndexPath from, UIIndexPath to) {
  if (path == from) return to;
  if (path.section == from.section && path.row > from.row) --path.row;
  if (path.section == to.section && path.row >= to.row) ++path.row;
  return path;
}

bool UITableView::moveRow(UIIndexPath from, UIIndexPath to) {
  const ZSmartPtr<MUITableViewDataSource> dataSource = this->dataSource();
  if (!m_editing || !exists(from) || !dataSource || !dataSource->responds(MUITableViewDataSource::Optional::moveRow) ||
      !dataSource->canMoveRowAtIndexPath(this, from))
    return false;
  if (const ZSmartPtr<MUITableViewDelegate> delegate = this->delegate())
    to = delegate->targetIndexPathForMoveFromRowAtIndexPath(this, from, to);
  if (to == from) return false;
  if (to.section < 0 || to.section >= numberOfSections()) return false;
  const int64_t lastRow = m_sections[to.section].rows - (to.section == from.section ? 1 : 0);
  if (to.row < 0 || to.row > lastRow) return false;
  const ZSmartPtr<UITableView> held(this);
  dataSource->moveRowAtIndexPath(this, from, to);
  // The moved rows keep their cells and the selection its row: only their
  // places change.
  Section& source = m_sections[from.section];
  const double height = source.heights[from.row];
  const bool measured = source.measured[from.row];
  source.heights.erase(source.heights.begin() + from.row);
  source.measured.erase(source.measured.begin() + from.row);
  --source.rows;
  Section& target = m_sections[to.section];
  target.heights.insert(target.heights.begin() + to.row, height);
  target.measured.insert(target.measured.begin() + to.row, measured);
  ++target.rows;
  std::map<UIIndexPath, ZSmartPtr<UITableViewCell>> visible;
  for (auto& [path, cell] : m_visible) visible[movedPath(path, from, to)] = std::move(cell);
  m_visible.swap(visible);
  if (m_selected.found()) m_selected = movedPath(m_selected, from, to);
  computeOffsets();
  layoutVisibleRows();
  return true;
}

void UITableView::setFrame(const ZRect& frame) {
  const double oldWidth = bounds().width;
  UIView::setFrame(frame);
  if (oldWidth == frame.width || m_sections.empty()) return;
  // Footer titles and rows of automatic height are measured again at the new
  // width; the cells stay.
  for (Section& section : m_sections) {
    section.footerHeight = footerHeight(section, frame.width);
    for (int64_t r = 0; r < section.rows; ++r) {
      if (rowHeightFor({&section - m_sections.data(), r}) == kUITableViewAutomaticDimension)
        section.measured[r] = false;
    }
  }
  computeOffsets();
  setNeedsLayout();
}

void UITableView::layoutSubviews() { layoutVisibleRows(); }
