#pragma once
// A computer's picture in the lists: its last screen thumbnail framed by an
// overlay, or, without one, the logo of its operating system centred on a
// grey tile. A tap sends the action to the target.

#include <optional>

#include "foundation/ZString.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UITargetAction.h"
#include "platform/UIKit/UIView.h"

class CYStretchedImageView;

class CYPreviewView final : public UIView {
 public:
  static constexpr char kClassName[] = "CYPreviewView";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYPreviewView, UIView>(this, name); }

  // 20 by 20, showing "preview_none.png" on the tile.
  static ZSmartPtr<CYPreviewView> create();

  // The logo for an operating system name as the records give it ("macosx",
  // "windows", "linux"; exact lower case); any other name, or none, shows
  // the logo of no system. Drops the thumbnail.
  void setOS(const ZString* os);
  void setThumbnail(UIImage* image);
  bool showsThumbnail() const { return m_os->isHidden(); }
  void setTarget(UITargetAction action) { m_action = std::move(action); }

  // The size keeping the thumbnail's proportions (16:9 without one),
  // whole points, rounded down.
  double heightForWidth(double width) const;
  double widthForHeight(double height) const;

  UIView* back() const { return m_back.get(); }
  UIImageView* logo() const { return m_os.get(); }
  UIImageView* thumbnail() const { return m_thumb.get(); }
  CYStretchedImageView* overlay() const { return m_overlay.get(); }

  void setFrame(const ZRect& frame) override;
  void layoutSubviews() override;
  void touchesBegan(const UITouchSet& touches, UIEvent* event) override {}
  void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

  static const char* logoForOS(const ZString* os);

 private:
  CYPreviewView();
  void showLogo(const char* name);
  ZSize thumbnailSize() const;

  ZSmartPtr<UIView> m_back;
  ZSmartPtr<UIImageView> m_os;
  ZSmartPtr<UIImageView> m_thumb;
  ZSmartPtr<CYStretchedImageView> m_overlay;
  std::optional<UITargetAction> m_action;
};
