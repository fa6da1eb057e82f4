#pragma once
// The panel in the bottom right corner of the view that tells about the
// connection: an icon, a title and a subtitle beside it, a detail text below
// them and a button to the right of the detail, over a background image
// stretched into the panel. It fades in and out and hides itself once a fade
// has left it fully transparent.

#include <array>
#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLLayer.h"

class ZBitmap;
class ZGLButton;
class ZGLTextLabel;
class ZString;

class CYGLConnectionInfoPanel final : public ZGLLayer {
 public:
  static constexpr char kClassName[] = "CYGLConnectionInfoPanel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLConnectionInfoPanel, ZGLLayer>(this, name); }

  enum Key : int32_t {
    // ZBitmap: the background; null removes it.
    kKeyBackground = 22,
    // ZGLMarginValue (left, right, bottom, top); null is all 0.
    kKeyMargins = 23,
    // ZNumber: the icon's side in points before the text scale; null is 0.
    kKeyIconSize = 24,
    // ZNumber: the inner spacing in points; null is 0.
    kKeySpacing = 25,
  };

  static constexpr double kDefaultRightMargin = 10;
  static constexpr double kDefaultBottomMargin = 10;
  static constexpr double kDefaultIconSize = 28;
  static constexpr double kDefaultSpacing = 10;
  static constexpr float kTitleFontSize = 12.0f;
  static constexpr float kTextFontSize = 9.0f;

  // Attached to the manager: hidden and transparent.
  static ZSmartPtr<CYGLConnectionInfoPanel> create(ZGLRenderManager* manager);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  // The sprite's part, then the icon, the three labels and the button as
  // children; hidden with alpha 0.
  void attach(ZGLRenderManager* manager) override;
  // Hides itself once no fade runs and it is fully transparent.
  void render(ZGLRenderInfo* info) override;
  // The children follow the panel's alpha.
  void applyAlpha(float alpha) override;
  // The background stretched over the canvas: corners and edges one to one.
  void drawContent(const ZRect& rect, ZBitmapCanvas* canvas) override;
  // The pointer over the panel stays with it: nothing under the panel is
  // clicked through it, and hovering it counts as being over a control.
  void handleMouseEvent(ZGLMouseEvent*) override {}

  // Through transactions, from any thread.
  void setBackgroundImage(ZBitmap* image);
  void setIcon(ZBitmap* icon);
  void setTitle(ZString* text);
  void setSubtitle(ZString* text);
  void setDetail(ZString* text);
  // Visible, then the alpha animated to 1 (show) or 0 (hide) from where it
  // is, over the seconds.
  void show(float seconds);
  void hide(float seconds);

  // Borrowed; the renderer sets the button's images and binds its taps.
  ZGLButton* button() const { return m_button.get(); }
  ZGLSprite* icon() const { return m_icon.get(); }
  ZGLTextLabel* titleLabel() const { return m_titleLabel.get(); }
  ZGLTextLabel* subtitleLabel() const { return m_subtitleLabel.get(); }
  ZGLTextLabel* detailLabel() const { return m_detailLabel.get(); }
  // Committed.
  ZBitmap* backgroundImage() const { return m_backgroundImage.get(); }
  // The height of the title and subtitle row of the last layout, in points.
  double headerHeight() const { return m_headerHeight; }

  // Lays out the children and puts the panel in the rectangle's bottom right
  // corner; nothing without a background. Main thread, in the frame.
  using ZGLLayer::layout;
  void layout(const ZRect& rect);

 private:
  CYGLConnectionInfoPanel() = default;
  ~CYGLConnectionInfoPanel() override;

  ZSmartPtr<ZBitmap> m_backgroundImage;
  ZSmartPtr<ZGLSprite> m_icon;
  ZSmartPtr<ZGLTextLabel> m_titleLabel;
  ZSmartPtr<ZGLTextLabel> m_subtitleLabel;
  ZSmartPtr<ZGLTextLabel> m_detailLabel;
  ZSmartPtr<ZGLButton> m_button;
  // left, right, bottom, top.
  std::array<double, 4> m_margins{0, kDefaultRightMargin, kDefaultBottomMargin, 0};
  double m_iconSize = kDefaultIconSize;
  double m_spacing = kDefaultSpacing;
  double m_headerHeight = 0;
};
