#pragma once
// A layer that draws a text into its canvas: a font scaled to the screen (its
// point size times the content and text scales), a colour, an alignment, a
// line-break mode, an optional text rectangle inside the layer and a
// background (a bitmap drawn unscaled, a colour, or transparent). It measures
// its text through the render manager, so its owner can size it before it
// is drawn.
//
// The committed setters (setFont, setTextColor, apply…) write the fields on
// the main thread; the transactional ones (setText, setBackgroundColor,
// setTextRect) and the current… readers may be used from any thread.

#include "foundation/ZGeometry.h"
#include "graphics/ZGLLayer.h"

class ZBitmap;
class ZColor;
class ZFont;
class ZString;

class ZGLTextLabel final : public ZGLLayer {
 public:
  static constexpr char kClassName[] = "ZGLTextLabel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLTextLabel, ZGLLayer>(this, name); }

  enum Key : int32_t {
    kKeyText = 22,
    kKeyFont = 23,
    // Read only: the font as drawn.
    kKeyScaledFont = 24,
    kKeyTextColor = 25,
    kKeyAlignment = 26,
    kKeyLineBreakMode = 27,
    kKeyBackgroundBitmap = 28,
    kKeyBackgroundColor = 29,
    // ZGLRectValue, points; all zero means the whole layer.
    kKeyTextRect = 30,
    kKeyTextOption = 31,
  };

  // The point size of the font a label starts with.
  static constexpr float kDefaultFontSize = 16.0f;

  // A new label attached to the manager.
  static ZSmartPtr<ZGLTextLabel> create(ZGLRenderManager* manager);

  // Every change marks the content dirty; a value equal to the stored one
  // (the same text, the same object) changes nothing.
  bool setPropertyValue(ZObject* value, int32_t key) override;
  ZSmartPtr<ZObject> getPropertyValue(int32_t key) override;
  void setRenderManager(ZGLRenderManager* manager) override;
  void applyContentScale(float scale) override;
  void applyTextScale(float scale) override;
  // The background, then the text in the text rectangle.
  void drawContent(const ZRect& rect, ZBitmapCanvas* canvas) override;

  // Through transactions.
  static void setText(ZGLTextLabel* label, ZString* text);
  static void setBackgroundColor(ZGLTextLabel* label, ZColor* color);
  static void setTextRect(ZGLTextLabel* label, const ZRect& rect);
  // Through the transaction reader.
  static ZSmartPtr<ZFont> font(ZGLTextLabel* label);
  static int32_t lineBreakMode(ZGLTextLabel* label);

  // Committed, main thread.
  static void applyText(ZGLTextLabel* label, ZString* text);
  static void setFont(ZGLTextLabel* label, ZFont* font);
  static void setTextColor(ZGLTextLabel* label, ZColor* color);
  static void setAlignment(ZGLTextLabel* label, int32_t alignment);
  static void setLineBreakMode(ZGLTextLabel* label, int32_t mode);
  static void setTextOption(ZGLTextLabel* label, int32_t option);
  static void applyBackgroundBitmap(ZGLTextLabel* label, ZBitmap* bitmap);
  static void applyBackgroundColor(ZGLTextLabel* label, ZColor* color);
  static void applyTextRect(ZGLTextLabel* label, const ZRect& rect);

  // The font scaled for the newest scales: the stored scaled font when it
  // still fits them (same name and traits, size within 0.1), else a new one.
  // Null without a font.
  static ZSmartPtr<ZFont> currentScaledFont(ZGLTextLabel* label);
  // The text's size on one line in points, each side rounded up; (0, 0)
  // without text or font. From the committed fields, or from the newest
  // values.
  static ZSize textSize(ZGLTextLabel* label);
  static ZSize currentTextSize(ZGLTextLabel* label);
  // The text's size with the line-break mode inside a box of points.
  static ZSize sizeThatFits(ZGLTextLabel* label, const ZSize& maximum);
  static ZSize committedSizeThatFits(ZGLTextLabel* label, const ZSize& maximum);

  // Committed, main thread.
  ZString* text() const { return m_text.get(); }
  ZFont* committedFont() const { return m_font.get(); }
  ZFont* scaledFont() const { return m_scaledFont.get(); }
  ZColor* textColor() const { return m_textColor.get(); }
  int32_t alignment() const { return m_alignment; }
  int32_t committedLineBreakMode() const { return m_lineBreakMode; }
  ZBitmap* backgroundBitmap() const { return m_backgroundBitmap.get(); }
  ZColor* backgroundColor() const { return m_backgroundColor.get(); }
  const ZRect& textRect() const { return m_textRect; }
  bool textOption() const { return m_textOption; }

 private:
  ZGLTextLabel();
  ~ZGLTextLabel() override;

  // The font at the committed scales.
  void updateScaledFont();
  // Measures in device pixels, answers points rounded up.
  ZSize measure(ZString* text, ZFont* font, float contentScale, int32_t mode, const ZSize* maximum);

  ZSmartPtr<ZString> m_text;
  ZSmartPtr<ZFont> m_font;
  ZSmartPtr<ZFont> m_scaledFont;
  // The font m_scaledFont was made from.
  ZSmartPtr<ZFont> m_scaledFrom;
  ZSmartPtr<ZColor> m_textColor;
  int32_t m_alignment = 2;
  int32_t m_lineBreakMode = 0;
  ZSmartPtr<ZBitmap> m_backgroundBitmap;
  ZSmartPtr<ZColor> m_backgroundColor;
  ZRect m_textRect;
  bool m_textOption = false;
};
