#include "platform/UIKit/UISegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIFont.h"

namespace {
constexpr double kTitlePadding = 24;
constexpr double kMinSegmentWidth = 44;
constexpr double kFontSize = 13;
constexpr double kCornerRadius = 7;
}  // namespace

ZSmartPtr<UISegmentedControl> UISegmentedControl::create(std::vector<ZSmartPtr<ZString>> items) {
  ZSmartPtr<UISegmentedControl> control(new UISegmentedControl(std::move(items)));
  control->sizeToFit();
  return control;
}

UISegmentedControl::UISegmentedControl(std::vector<ZSmartPtr<ZString>> items)
    : UIControl({}), m_items(std::move(items)) {}

const ZString* UISegmentedControl::titleForSegmentAtIndex(int64_t index) const {
  return index >= 0 && index < numberOfSegments() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

void UISegmentedControl::setSelectedSegmentIndex(int64_t index) {
  m_selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
}

double UISegmentedControl::segmentWidth() const {
  const ZSmartPtr<UIFont> font = UIFont::systemFontOfSize(kFontSize);
  double widest = kMinSegmentWidth;
  for (const ZSmartPtr<ZString>& item : m_items)
    widest = std::max(widest, std::ceil(font->sizeOfText(item.get()).width + kTitlePadding));
  return widest;
}

ZSize UISegmentedControl::sizeThatFits(const ZSize&) const {
  return {segmentWidth() * static_cast<double>(m_items.size()), kHeight};
}

int64_t UISegmentedControl::segmentAtPoint(ZPoint point) const {
  const ZRect box = bounds();
  if (m_items.empty() || point.x < 0 || point.y < 0 || point.x >= box.width || point.y >= box.height) return kNoSegment;
  const double width = box.width / static_cast<double>(m_items.size());
  return std::min(numberOfSegments() - 1, static_cast<int64_t>(point.x / width));
}

void UISegmentedControl::endTracking(ZPoint point) {
  const int64_t segment = segmentAtPoint(point);
  if (!isTouchInside() || segment == kNoSegment || segment == m_selected) return;
  setSelectedSegmentIndex(segment);
  sendActionsForControlEvents(kUIControlEventValueChanged);
}

void UISegmentedControl::drawContent(UIDrawContext& context) const {
  const ZRect box = bounds();
  context.fillRoundedRect(box, kCornerRadius, UIColor::systemFillColor().get());
  if (m_items.empty()) return;
  const double width = box.width / static_cast<double>(m_items.size());
  const ZSmartPtr<UIFont> font = UIFont::systemFontOfSize(kFontSize);
  for (size_t index = 0; index < m_items.size(); ++index) {
    const ZRect segment{width * static_cast<double>(index), 0, width, box.height};
    if (static_cast<int64_t>(index) == m_selected)
      context.fillRoundedRect({segment.x + 2, 2, segment.width - 4, segment.height - 4}, kCornerRadius - 2,
                              UIColor::systemBackgroundColor().get());
    context.drawText(m_items[index].get(), font.get(), UIColor::labelColor().get(), segment, UITextAlignment::kCenter);
  }
}
