#pragma once
// The small bar at the top of the viewer with only the two keyboard
// switches. It has no gap, so a bar too narrow for both hides both.

#include "app/viewer/CYViewerPanelBase.h"

class CYViewerTopPanel final : public CYViewerPanelBase {
 public:
  static constexpr char kClassName[] = "CYViewerTopPanel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerTopPanel, CYViewerPanelBase>(this, name); }

  static ZSmartPtr<CYViewerTopPanel> create(const ZRect& frame);

  // Fills the two items and rebuilds the buttons with the device's image set.
  void reloadKeymap();

 private:
  explicit CYViewerTopPanel(const ZRect& frame) : CYViewerPanelBase(frame) {}
};
