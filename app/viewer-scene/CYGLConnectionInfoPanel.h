#pragma once
// The panel in the bottom right corner of the view that tells about the
// connection (an icon, a title, a subtitle and a detail line) and carries
// one button. For now it takes its background's size, places itself in the
// corner and fades in and out; the drawing of its lines comes with the text
// labels.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLLayer.h"

class ZBitmap;
class ZGLButton;
class ZString;

class CYGLConnectionInfoPanel final : public ZGLLayer {
 public:
  static constexpr char kClassName[] = "CYGLConnectionInfoPanel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLConnectionInfoPanel, ZGLLayer>(this, name); }

  // Distance from the layout rectangle's right and bottom edges, in points.
  static constexpr double kRightMargin = 10;
  static constexpr double kBottomMargin = 10;

  // Hidden, attached to the manager, with its button as its child.
  static ZSmartPtr<CYGLConnectionInfoPanel> create(ZGLRenderManager* manager);

  // Borrowed; its tap list is the panel's button list.
  ZGLButton* button() const { return m_button.get(); }

  // Main thread.
  void setBackgroundImage(ZBitmap* image);
  void setButtonImages(ZBitmap* normal, ZBitmap* pressed, ZBitmap* alternate);
  void setIcon(ZBitmap* icon) { m_icon.reset(icon); }
  void setTitle(ZString* text) { m_title.reset(text); }
  void setSubtitle(ZString* text) { m_subtitle.reset(text); }
  void setDetail(ZString* text) { m_detail.reset(text); }
  ZString* title() const { return m_title.get(); }

  // The pointer over the panel stays with it: nothing under the panel is
  // clicked through it.
  void handleMouseEvent(ZGLMouseEvent* event) override {}

  // Any thread: visible and fading in; fading out, then hidden.
  void show(float seconds);
  void hide(float seconds);

  // In the corner of the rectangle at the background's size; nothing
  // without a background. Main thread, in the frame.
  using ZGLLayer::layout;
  void layout(const ZRect& rect, int32_t mask);

 private:
  CYGLConnectionInfoPanel() = default;
  ~CYGLConnectionInfoPanel() override = default;

  ZSmartPtr<ZGLButton> m_button;
  ZSmartPtr<ZBitmap> m_background;
  ZSmartPtr<ZBitmap> m_icon;
  ZSmartPtr<ZString> m_title;
  ZSmartPtr<ZString> m_subtitle;
  ZSmartPtr<ZString> m_detail;
};
