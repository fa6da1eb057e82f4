#pragma once
// The navigation controller the in-session settings sheet comes up in: a
// popover anchored on the bottom panel's settings button that stays a
// popover on a phone too. It holds the viewer while it is up, so the sheet
// can finish with the session's screen whatever happens to it meanwhile, and
// tells the viewer when a tap outside the popover took it away.

#include <cstdint>

#include "platform/UIKit/UINavigationController.h"

class CYViewer;
class UIView;

class CYViewerCheatNav final : public UINavigationController {
 public:
  static constexpr char kClassName[] = "CYViewerCheatNav";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYViewerCheatNav, UINavigationController>(this, name); }

  // The presentation styles of a popover and of no adaptation.
  static constexpr UIModalPresentationStyle kPresentationPopover = 7;
  static constexpr UIModalPresentationStyle kPresentationNone = -1;
  // Any arrow direction.
  static constexpr uint32_t kArrowDirectionAny = 0xF;

  static ZSmartPtr<CYViewerCheatNav> create(UIViewController* root, CYViewer* viewer);

  // Where the popover points: a view and a rectangle in its coordinates.
  void setPopoverSource(UIView* view, const ZRect& rect);
  ZSmartPtr<UIView> popoverSourceView() const { return m_sourceView.lock(); }
  const ZRect& popoverSourceRect() const { return m_sourceRect; }
  uint32_t permittedArrowDirections() const { return m_arrowDirections; }
  void setPermittedArrowDirections(uint32_t directions) { m_arrowDirections = directions; }

  // The popover keeps its style on every device.
  UIModalPresentationStyle adaptivePresentationStyle() const { return kPresentationNone; }
  // The platform took the popover away after a tap outside it.
  void presentationControllerDidDismiss();

  CYViewer* viewer() const { return m_viewer.get(); }

 private:
  CYViewerCheatNav() = default;

  ZSmartPtr<CYViewer> m_viewer;
  UIWeakPtr<UIView> m_sourceView;
  ZRect m_sourceRect;
  uint32_t m_arrowDirections = kArrowDirectionAny;
};
