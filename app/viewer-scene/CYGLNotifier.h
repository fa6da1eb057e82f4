#pragma once
// The notifiers of the viewer: a message box (a background image stretched to
// fit, an optional icon above a wrapped text) laid out from a style
// dictionary and placed at one of seven positions of the screen (see
// `position`). It fades in and out and hides itself once a fade has left it
// fully transparent. The blinking notifier's icon is on for two seconds and
// off for two, and dims while the pointer hovers over it.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "graphics/ZGLSprite.h"

class ZBitmap;
class ZDictionary;
class ZGLTextLabel;

class CYGLNotifier : public ZGLSprite {
 public:
  static constexpr char kClassName[] = "CYGLNotifier";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLNotifier, ZGLSprite>(this, name); }

  enum Key : int32_t {
    // ZBitmap; null releases it.
    kKeyBackground = 21,
    // ZNumber; null is 0.
    kKeyPosition = 22,
    // ZGLMarginValue (left, right, bottom, top); null is all 0.
    kKeyMargins = 23,
    // ZDictionary, the style; null is ignored.
    kKeyStyle = 24,
  };

  // Placement codes: where the notifier sits on the screen.
  enum Position : int32_t {
    kPositionCentre = 0,
    kPositionBottomRight = 1,
    kPositionTopRight = 2,
    kPositionBottomLeft = 3,
    kPositionTopLeft = 4,
    kPositionBottomCentre = 5,
    kPositionTopCentre = 6,
  };

  static constexpr double kDefaultSpacing = 10.0;
  static constexpr float kFontSize = 16.0f;

  // Hidden, attached to the manager.
  static ZSmartPtr<CYGLNotifier> create(ZGLRenderManager* manager);

  bool setPropertyValue(ZObject* value, int32_t key) override;
  // The sprite's part, then an icon and a label as children; hidden.
  void attach(ZGLRenderManager* manager) override;
  // Hides itself once no fade runs and it is fully transparent.
  void render(ZGLRenderInfo* info) override;
  // The icon and the label follow the notifier's alpha.
  void applyAlpha(float alpha) override;

  // Key 24 through a transaction.
  static void setStyle(CYGLNotifier* notifier, ZDictionary* style);
  // Visible, then the alpha animated to 1 (show) or 0 (hide) from where it
  // is, over the seconds.
  void show(float fadeIn);
  void hide(float fadeOut);
  // Visible, fading in, holding and fading out, then hidden.
  void flash(float fadeIn, float hold, float fadeOut);

  // The placement on the screen, committed; main thread.
  int32_t position() const { return m_position; }
  void setPosition(int32_t position) { m_position = position; }

  // Sizes the content and places the notifier in the screen rectangle (only
  // its size counts); main thread, in the frame.
  using ZGLSprite::layout;
  virtual void layout(const ZRect& screen);

  ZGLSprite* iconSprite() const { return m_iconSprite.get(); }
  ZGLTextLabel* textLabel() const { return m_textLabel.get(); }
  ZBitmap* backgroundImage() const { return m_backgroundImage.get(); }
  // left, right, bottom, top.
  double marginLeft() const { return m_marginLeft; }
  double marginRight() const { return m_marginRight; }
  double marginBottom() const { return m_marginBottom; }
  double marginTop() const { return m_marginTop; }

 protected:
  CYGLNotifier() = default;
  ~CYGLNotifier() override;

  void applyStyle(ZDictionary* style);

  ZSmartPtr<ZGLSprite> m_iconSprite;
  ZSmartPtr<ZGLTextLabel> m_textLabel;

 private:
  void drawBackground(double& width, double& height, bool& fitsWidth, bool& fitsHeight);

  ZSmartPtr<ZBitmap> m_backgroundImage;
  ZSmartPtr<ZBitmap> m_canvas;
  int32_t m_position = 0;
  double m_marginLeft = kDefaultSpacing, m_marginRight = kDefaultSpacing;
  double m_marginBottom = kDefaultSpacing, m_marginTop = kDefaultSpacing;
  double m_paddingLeft = kDefaultSpacing, m_paddingRight = kDefaultSpacing;
  double m_paddingBottom = kDefaultSpacing, m_paddingTop = kDefaultSpacing;
};

class CYGLBlinkNotifier final : public CYGLNotifier {
 public:
  static constexpr char kClassName[] = "CYGLBlinkNotifier";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGLBlinkNotifier, CYGLNotifier>(this, name); }

  // Seconds the icon stays on, then off.
  static constexpr double kBlinkHalfPeriod = 2.0;
  static constexpr float kHoverAlpha = 0.2f;

  static ZSmartPtr<CYGLBlinkNotifier> create(ZGLRenderManager* manager);

  // The notifier's part; its children take no input.
  void attach(ZGLRenderManager* manager) override;
  ZGLMatrix updateTransform(ZGLPrepareInfo* info) override;
  // Drawn as a plain sprite: the blinking notifier does not hide itself.
  void render(ZGLRenderInfo* info) override;
  // Taken, so that clicks on it reach nothing behind it.
  void handleMouseEvent(ZGLMouseEvent* event) override;
  void handleTabletEvent(ZGLTabletEvent* event) override;
  // Hovering dims the icon.
  void handleHiLevelEvent(ZGLHiLevelEvent* event) override;

  double blinkTime() const { return m_blinkTime; }

 private:
  CYGLBlinkNotifier() = default;
  ~CYGLBlinkNotifier() override = default;

  double m_blinkTime = 0;
};
