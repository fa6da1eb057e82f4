#include "app/settings-ui/CYBoxLayout.h"

#include <algorithm>
#include <cmath>

namespace {

double rowWidth(std::span<const CYBoxItem> items, bool skipHideable) {
  double total = 0;
  for (const CYBoxItem& item : items) {
    if (!(skipHideable && item.hideable)) total += item.size.width;
  }
  return total;
}

}  // namespace

std::vector<CYBoxPlacement> cyBoxLayoutRow(std::span<const CYBoxItem> items, double boundsWidth) {
  double total = rowWidth(items, false);
  const bool hide = total > boundsWidth;
  if (hide) total = rowWidth(items, true);
  double x = std::ceil((boundsWidth - total) * 0.5);
  std::vector<CYBoxPlacement> placements;
  placements.reserve(items.size());
  for (const CYBoxItem& item : items) {
    CYBoxPlacement placement;
    if (hide && item.hideable) {
      placement.hidden = true;
    } else {
      placement = {false, x, 0, item.size.width, item.size.height};
      x += item.size.width;
    }
    placements.push_back(placement);
  }
  return placements;
}

std::vector<CYBoxPlacement> cyBoxLayoutColumn(std::span<const CYBoxItem> items, CYBoxSize bounds) {
  double total = 0;
  for (const CYBoxItem& item : items) total += item.size.height;
  double y = std::ceil((bounds.height - total) * 0.5);
  std::vector<CYBoxPlacement> placements;
  placements.reserve(items.size());
  for (const CYBoxItem& item : items) {
    placements.push_back({false, 0, y, bounds.width, item.size.height});
    y += item.size.height;
  }
  return placements;
}

CYBoxSize cyBoxFittingSize(std::span<const CYBoxItem> items, bool vertical) {
  CYBoxSize size;
  for (const CYBoxItem& item : items) {
    if (vertical) {
      size.height += item.size.height;
      size.width = std::max(size.width, item.size.width);
    } else {
      size.width += item.size.width;
      size.height = std::max(size.height, item.size.height);
    }
  }
  return size;
}
