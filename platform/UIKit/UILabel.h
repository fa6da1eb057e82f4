#pragma once
// A text in one font and colour. One line unless told otherwise, cut with an
// ellipsis at its width; with adjustsFontSizeToFitWidth a one-line text
// shrinks its font until it fits, down to the minimum scale (or the minimum
// font size when that is set). With a shadow colour the text is drawn once
// more beneath itself in that colour, moved by the shadow offset.

#include "platform/UIKit/UIDrawContext.h"
#include "platform/UIKit/UIDrawsContent.h"
#include "platform/UIKit/UITextHolder.h"
#include "platform/UIKit/UIView.h"

class UIFont;
class ZString;

class UILabel : public UIView, public UITextHolder, public MUIDrawsContent {
 public:
  static constexpr char kClassName[] = "UILabel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UILabel, UIView>(this, name); }

  static ZSmartPtr<UILabel> create(const ZRect& frame = {});

  UITextAlignment textAlignment() const { return m_alignment; }
  void setTextAlignment(UITextAlignment alignment) { m_alignment = alignment; }
  // 0: as many lines as the text needs.
  int64_t numberOfLines() const { return m_numberOfLines; }
  void setNumberOfLines(int64_t lines) { m_numberOfLines = lines < 0 ? 0 : lines; }
  bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
  void setAdjustsFontSizeToFitWidth(bool adjusts) { m_adjustsFontSize = adjusts; }
  double minimumScaleFactor() const { return m_minimumScaleFactor; }
  void setMinimumScaleFactor(double factor) { m_minimumScaleFactor = factor; }
  // In points; 0 (the default) leaves the scale factor in charge.
  double minimumFontSize() const { return m_minimumFontSize; }
  void setMinimumFontSize(double size) { m_minimumFontSize = size; }
  bool isEnabled() const { return m_enabled; }
  void setEnabled(bool enabled) { m_enabled = enabled; }
  // Null (the default): no shadow.
  UIColor* shadowColor() const { return m_shadowColor.get(); }
  void setShadowColor(UIColor* color) { m_shadowColor.reset(color); }
  // In points; (0, -1) until set.
  ZSize shadowOffset() const { return m_shadowOffset; }
  void setShadowOffset(ZSize offset) { m_shadowOffset = offset; }

  // The font the text is drawn in at the label's width: its own, or a
  // smaller one when it shrinks to fit.
  ZSmartPtr<UIFont> fontForDrawing() const;

  // The text's size in the font; wrapped to the width when lines are more
  // than one.
  ZSize sizeThatFits(const ZSize& size) const override;
  void drawContent(UIDrawContext& context) const override;

 protected:
  explicit UILabel(const ZRect& frame);
  void textWasSet() override { setNeedsLayout(); }

 private:
  ZSmartPtr<UIColor> m_shadowColor;
  ZSize m_shadowOffset{0, -1};
  UITextAlignment m_alignment = UITextAlignment::kNatural;
  int64_t m_numberOfLines = 1;
  double m_minimumScaleFactor = 0;
  double m_minimumFontSize = 0;
  bool m_adjustsFontSize = false;
  bool m_enabled = true;
};
