#pragma once
// A label for paragraphs: any number of lines, each alignment of the
// platform's labels, and extra space between the lines, which the plain
// label does not keep.

#include "platform/UIKit/UILabel.h"

class CYParagraphLabel final : public UILabel {
 public:
  static constexpr char kClassName[] = "CYParagraphLabel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYParagraphLabel, UILabel>(this, name); }

  static ZSmartPtr<CYParagraphLabel> create(double lineSpacing);

  double lineSpacing() const { return m_lineSpacing; }
  // The text wrapped to the width with the spacing between its lines.
  ZSize sizeThatFits(const ZSize& size) const override;
  void drawContent(UIDrawContext& context) const override;

 private:
  explicit CYParagraphLabel(double lineSpacing);

  const double m_lineSpacing;
};
