#include "app/settings-ui/CYGridView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZStringUTF8.h"

namespace {

double whole(double value) { return std::trunc(value); }

// Whether two rectangles share an area.
bool meets(const ZRect& a, const ZRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.x + b.width && b.x < a.x + a.width &&
         a.y < b.y + b.height && b.y < a.y + a.height;
}

void takeOff(UIView* view) {
  if (view && view->superview()) view->removeFromSuperview();
}

}  // namespace

// --- Cells

ZSmartPtr<CYGridViewCell> CYGridViewCell::create(const ZString* identifier) {
  return ZSmartPtr<CYGridViewCell>(new CYGridViewCell(identifier));
}

CYGridViewCell::CYGridViewCell(const ZString* identifier)
    : UIView({}), m_contentView(UIView::create()), m_identifier(identifier ? zCopyAs<ZString>(identifier) : nullptr) {
  addSubview(m_contentView.get());
}

void CYGridViewCell::layoutSubviews() {
  const ZRect f = frame();
  m_contentView->setFrame({0, 0, f.width, f.height});
}

// --- The grid

ZSmartPtr<CYGridView> CYGridView::create(const ZRect& frame) { return ZSmartPtr<CYGridView>(new CYGridView(frame)); }

CYGridView::CYGridView(const ZRect& frame) : UIScrollView(frame) {
  setAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
  setAlwaysBounceVertical(true);
}

ZSize CYGridView::activeCellSize() const {
  return m_activeCellSize.width > 0 && m_activeCellSize.height > 0 ? m_activeCellSize : m_cellSize;
}

int64_t CYGridView::sectionHeight(int64_t section) const {
  return section >= 0 && static_cast<size_t>(section) < m_sectionHeights.size() ? m_sectionHeights[section] : 0;
}

bool CYGridView::isFullWidth(int64_t section) const {
  if (!delegateResponds(MCYGridViewDelegate::Optional::isFullWidthCellInSection)) return false;
  ZSmartPtr<MCYGridViewDelegate> delegate = m_delegate.lock();
  return delegate && delegate->cyGridViewIsFullWidthCellInSection(const_cast<CYGridView*>(this), section);
}

bool CYGridView::hasSlot(UIIndexPath path) const {
  return path.section >= 0 && static_cast<size_t>(path.section) < m_sections.size() && path.row >= 0 &&
         static_cast<size_t>(path.row) < m_sections[path.section].size();
}

void CYGridView::queue(const ZSmartPtr<CYGridViewCell>& cell) {
  // A cell without an identifier can never be asked for again.
  if (!cell || !cell->identifier()) return;
  std::vector<ZSmartPtr<CYGridViewCell>>& spare = m_freeCells[zUTF8(cell->identifier())];
  if (spare.size() < kMaxQueuedCells) spare.push_back(cell);
}

ZSmartPtr<CYGridViewCell> CYGridView::dequeueReusableCellWithIdentifier(const ZString* identifier) {
  if (!identifier) return nullptr;
  auto found = m_freeCells.find(zUTF8(identifier));
  if (found == m_freeCells.end() || found->second.empty()) return nullptr;
  ZSmartPtr<CYGridViewCell> cell = found->second.back();
  found->second.pop_back();
  return cell;
}

CYGridViewCell* CYGridView::cellForRowAtIndexPath(UIIndexPath path) const {
  return hasSlot(path) ? m_sections[path.section][path.row].get() : nullptr;
}

void CYGridView::forgetHeader(size_t section) {
  if (section >= m_sectionHeaders.size() || !m_sectionHeaders[section]) return;
  takeOff(m_sectionHeaders[section].get());
  m_sectionHeaders[section] = nullptr;
}

void CYGridView::forgetHeaders() {
  for (size_t section = 0; section < m_sectionHeaders.size(); ++section) forgetHeader(section);
}

std::vector<ZSmartPtr<CYGridViewCell>> CYGridView::emptySlots(int64_t section) const {
  ZSmartPtr<MCYGridViewDataSource> source = m_dataSource.lock();
  const int64_t cells = source ? source->cyGridViewNumberOfCellsInSection(const_cast<CYGridView*>(this), section) : 0;
  return std::vector<ZSmartPtr<CYGridViewCell>>(static_cast<size_t>(std::max<int64_t>(0, cells)));
}

void CYGridView::reloadData() {
  for (auto& section : m_sections) {
    for (ZSmartPtr<CYGridViewCell>& slot : section) {
      if (!slot) continue;
      takeOff(slot.get());
      queue(slot);
      slot = nullptr;
    }
  }
  m_sections.clear();
  m_sectionHeights.clear();
  for (const ZSmartPtr<UIView>& header : m_sectionHeaders) takeOff(header.get());
  m_sectionHeaders.clear();
  const double width = frame().width;
  setUpState(width);
  if (width > 0) placeVisible();
}

void CYGridView::setUpState(double width) {
  if (m_sections.empty()) {
    ZSmartPtr<MCYGridViewDataSource> source = m_dataSource.lock();
    const int64_t sections = source ? std::max<int64_t>(0, source->numberOfSectionsInCYGridView(this)) : 0;
    for (int64_t section = 0; section < sections; ++section) {
      m_sections.push_back(emptySlots(section));
      m_sectionHeaders.emplace_back();
    }
  }
  if (width > 0) computeGeometry(width);
}

void CYGridView::computeGeometry(double width) {
  const UIEdgeInsets& inset = m_gridContentInset;
  const double avail = whole(width - inset.left - inset.right);
  const double s = m_minHorizontalSpacing;
  int32_t n = 0;
  ZSize cell;
  m_xSpaceWidth = 0;
  if (m_minCellSize.width > 0 && m_minCellSize.height > 0) {
    const double w0 = m_minCellSize.width;
    for (double r = avail; r >= 1;) {
      if (w0 + s > r) {
        if (w0 <= r) ++n;
        break;
      }
      ++n;
      r = whole(r - (w0 + s));
    }
    n = std::max(n, 1);
    cell.width = (avail - s * (n - 1)) / n;
    ZSmartPtr<MCYGridViewDelegate> delegate = m_delegate.lock();
    // A delegate that gives no height keeps the minimum one.
    cell.height = delegate && delegate->responds(MCYGridViewDelegate::Optional::heightForWidth)
                      ? delegate->cyGridViewHeightForWidth(this, cell.width)
                      : m_minCellSize.height;
    m_activeCellSize = cell;
  } else {
    cell = activeCellSize();
    const double step = whole(cell.width + s);
    n = step >= 1 ? static_cast<int32_t>(avail / step) : 0;
    double gap = (avail - n * whole(cell.width)) - s * (n - 1);
    if (gap >= cell.width + s) {
      ++n;
      gap -= cell.width + s;
    }
    if (n == 0) {
      // Not even one cell fits: one column as wide as the grid, so no cell
      // reaches beyond it.
      n = 1;
      gap = 0;
      cell.width = std::max(0.0, avail);
    }
    m_xSpaceWidth = gap / (n + 1);
  }
  m_xCells = n;
  m_placedCellSize = cell;

  m_sectionHeights.clear();
  double height = inset.top;
  for (size_t section = 0; section < m_sections.size(); ++section) {
    double cells = 0;
    const auto count = static_cast<int64_t>(m_sections[section].size());
    if (isFullWidth(static_cast<int64_t>(section))) {
      cells = activeFullWidthHeight();
    } else if (count > 0) {
      const int64_t rows = (count + n - 1) / n;
      cells = static_cast<double>(rows) * cell.height + static_cast<double>(rows - 1) * m_verticalSpacing;
    }
    // Rounded up, so the last row of cells of a fractional height stays
    // within its section and within the content.
    m_sectionHeights.push_back(static_cast<int64_t>(std::ceil(cells)));
    height += m_sectionHeaderHeight + static_cast<double>(m_sectionHeights.back());
  }
  setContentSize({width, whole(height + inset.bottom)});
}

UIView* CYGridView::headerOf(size_t section) {
  if (!m_sectionHeaders[section] && delegateResponds(MCYGridViewDelegate::Optional::viewForHeaderInSection)) {
    if (ZSmartPtr<MCYGridViewDelegate> delegate = m_delegate.lock())
      m_sectionHeaders[section] = delegate->cyGridViewViewForHeaderInSection(this, static_cast<int64_t>(section));
  }
  return m_sectionHeaders[section].get();
}

void CYGridView::placeVisible() {
  const ZSmartPtr<CYGridView> held(this);
  const ZRect visible = bounds();
  if (m_sections.empty()) {
    if (!m_splashView) return;
    if (!m_splashView->superview()) addSubview(m_splashView.get());
    // Over the part of the grid in sight.
    m_splashView->setFrame(visible);
    return;
  }
  takeOff(m_splashView.get());
  ++m_placementPass;
  const UIEdgeInsets& inset = m_gridContentInset;
  const ZSize cell = m_placedCellSize;
  const int32_t n = std::max(m_xCells, 1);
  const double g = m_xSpaceWidth;
  double top = whole(inset.top);
  for (size_t section = 0; section < m_sections.size(); ++section) {
    if (UIView* header = headerOf(section)) {
      const ZRect rect{0, top, visible.width, m_sectionHeaderHeight};
      if (meets(rect, visible)) {
        header->setFrame(rect);
        if (!header->superview()) addSubview(header);
      } else {
        takeOff(header);
      }
    }
    const double cellTop = whole(top + m_sectionHeaderHeight);
    const bool fullWidth = isFullWidth(static_cast<int64_t>(section));
    std::vector<ZSmartPtr<CYGridViewCell>>& slots = m_sections[section];
    // Only the rows that can reach the part in sight are visited, so a
    // scroll costs the cells in sight, not every cell of the grid.
    size_t first = 0;
    size_t end = slots.size();
    const double pitch = cell.height + m_verticalSpacing;
    if (!fullWidth && pitch > 0 && cell.height > 0) {
      const double firstRow = std::max(0.0, std::floor((visible.y - cellTop - cell.height) / pitch) - 1);
      const double lastRow = std::floor((visible.y + visible.height - cellTop) / pitch) + 1;
      first = std::min(end, static_cast<size_t>(firstRow) * static_cast<size_t>(n));
      if (lastRow < 0)
        end = first;
      else
        end = std::min(end, (static_cast<size_t>(lastRow) + 1) * static_cast<size_t>(n));
    }
    for (size_t i = first; i < end; ++i) {
      const auto column = static_cast<double>(i % static_cast<size_t>(n));
      const auto row = static_cast<double>(i / static_cast<size_t>(n));
      const double x = whole(inset.left + g + column * (g + cell.width + m_minHorizontalSpacing));
      const double y = cellTop + whole(row * pitch);
      const ZRect rect =
          fullWidth ? ZRect{0, y, visible.width, activeFullWidthHeight()} : ZRect{x, y, cell.width, cell.height};
      if (!meets(rect, visible)) continue;
      ZSmartPtr<CYGridViewCell>& slot = slots[i];
      if (!slot) {
        ZSmartPtr<MCYGridViewDataSource> source = m_dataSource.lock();
        if (source)
          slot = source->cyGridViewCellForIndexPath(this, {static_cast<int64_t>(section), static_cast<int64_t>(i)});
        if (!slot) continue;
      }
      slot->setFrame(rect);
      slot->m_placedPass = m_placementPass;
      if (!slot->superview()) addSubview(slot.get());
    }
    top = cellTop + static_cast<double>(sectionHeight(static_cast<int64_t>(section)));
  }
  takeOffCellsOutOfSight();
}

void CYGridView::takeOffCellsOutOfSight() {
  // The cells on the grid not placed in this pass are out of sight; they
  // keep their slots.
  m_outOfSight.clear();
  for (const ZSmartPtr<UIView>& view : subviews()) {
    auto* cell = static_cast<CYGridViewCell*>(view->castTo(CYGridViewCell::kClassName));
    if (cell && cell->m_placedPass != m_placementPass) m_outOfSight.push_back(cell);
  }
  for (CYGridViewCell* cell : m_outOfSight) cell->removeFromSuperview();
  m_outOfSight.clear();
}

void CYGridView::relayout() {
  computeGeometry(frame().width);
  placeVisible();
}

void CYGridView::updateVisible() { placeVisible(); }

void CYGridView::addCellAtIndexPath(UIIndexPath path) {
  if (path.section < 0 || static_cast<size_t>(path.section) >= m_sections.size() || path.row < 0) return;
  auto& slots = m_sections[path.section];
  slots.insert(slots.begin() + std::min<int64_t>(path.row, static_cast<int64_t>(slots.size())), nullptr);
  forgetHeader(static_cast<size_t>(path.section));
  relayout();
}

void CYGridView::removeCellAtIndexPath(UIIndexPath path) {
  if (!hasSlot(path)) return;
  auto& slots = m_sections[path.section];
  if (const ZSmartPtr<CYGridViewCell> cell = slots[path.row]) {
    takeOff(cell.get());
    queue(cell);
  }
  slots.erase(slots.begin() + path.row);
  forgetHeader(static_cast<size_t>(path.section));
  relayout();
}

void CYGridView::replaceCellAtIndexPath(UIIndexPath path) {
  if (!hasSlot(path)) return;
  ZSmartPtr<CYGridViewCell>& slot = m_sections[path.section][path.row];
  takeOff(slot.get());
  slot = nullptr;
  forgetHeader(static_cast<size_t>(path.section));
  relayout();
}

void CYGridView::addSection(int64_t section) {
  if (section < 0 || static_cast<size_t>(section) > m_sections.size()) return;
  m_sections.insert(m_sections.begin() + section, emptySlots(section));
  m_sectionHeaders.insert(m_sectionHeaders.begin() + section, nullptr);
  forgetHeaders();
  relayout();
}

void CYGridView::removeSection(int64_t section) {
  if (section < 0 || static_cast<size_t>(section) >= m_sections.size()) return;
  for (const ZSmartPtr<CYGridViewCell>& cell : m_sections[section]) {
    if (!cell) continue;
    takeOff(cell.get());
    queue(cell);
  }
  m_sections.erase(m_sections.begin() + section);
  takeOff(m_sectionHeaders[section].get());
  m_sectionHeaders.erase(m_sectionHeaders.begin() + section);
  forgetHeaders();
  relayout();
}

void CYGridView::reloadSection(int64_t section) {
  if (section < 0 || static_cast<size_t>(section) >= m_sections.size()) return;
  for (const ZSmartPtr<CYGridViewCell>& cell : m_sections[section]) {
    if (!cell) continue;
    takeOff(cell.get());
    queue(cell);
  }
  m_sections[section] = emptySlots(section);
  forgetHeaders();
  relayout();
}

void CYGridView::updateSectionHeader(int64_t section) {
  if (section < 0) return;
  forgetHeader(static_cast<size_t>(section));
  relayout();
}

void CYGridView::reloadSectionHeaders() { forgetHeaders(); }

void CYGridView::setCellSize(ZSize size, bool animated) {
  m_cellSize = size;
  const double width = frame().width;
  if (width <= 0) return;
  if (animated) {
    UIView::beginAnimations("cc");
    UIView::setAnimationDuration(kCellSizeAnimationDuration);
  }
  setUpState(width);
  placeVisible();
  if (animated) UIView::commitAnimations();
}

void CYGridView::layoutSubviews() {
  UIScrollView::layoutSubviews();
  const ZRect f = frame();
  if (f.width != m_layoutedFrame.width || f.height != m_layoutedFrame.height) {
    setUpState(bounds().width);
    m_layoutedFrame = f;
  }
  placeVisible();
}
