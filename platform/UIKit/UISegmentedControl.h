#pragma once
// A row of titled segments of which one (or none) is selected. A tap on a
// segment other than the selected one selects it and sends value-changed; a
// tap on the selected one changes nothing. Setting the selection by code
// sends nothing. Each segment is as wide as the widest title needs.

#include <cstdint>
#include <vector>

#include "foundation/ZString.h"
#include "platform/UIKit/UIControl.h"

class UISegmentedControl final : public UIControl, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UISegmentedControl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UISegmentedControl, UIControl>(this, name); }

  static constexpr int64_t kNoSegment = -1;
  static constexpr double kHeight = 32;

  // Sized to fit its titles, nothing selected.
  static ZSmartPtr<UISegmentedControl> create(std::vector<ZSmartPtr<ZString>> items);

  int64_t numberOfSegments() const { return static_cast<int64_t>(m_items.size()); }
  const ZString* titleForSegmentAtIndex(int64_t index) const;
  int64_t selectedSegmentIndex() const { return m_selected; }
  // An index outside the segments selects none.
  void setSelectedSegmentIndex(int64_t index);
  // The segment under a point of the control's bounds, or kNoSegment.
  int64_t segmentAtPoint(ZPoint point) const;

  ZSize sizeThatFits(const ZSize&) const override;
  void drawContent(UIDrawContext& context) const override;

 protected:
  void endTracking(ZPoint point) override;

 private:
  explicit UISegmentedControl(std::vector<ZSmartPtr<ZString>> items);
  double segmentWidth() const;

  const std::vector<ZSmartPtr<ZString>> m_items;
  int64_t m_selected = kNoSegment;
};
