#pragma once
// Fonts by family, weight and size in points, and the size text takes in
// one. Text is laid out by Pango through the font engine, so measuring and
// drawing agree; one point is one pixel at scale 1.

#include <string>

#include "foundation/ZGeometry.h"
#include "platform/UIKit/UIObject.h"

class ZString;
typedef struct _PangoFontDescription PangoFontDescription;

class UIFont final : public UIObject {
 public:
  static constexpr char kClassName[] = "UIFont";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIFont, UIObject>(this, name); }

  static constexpr double kLabelFontSize = 17;
  static constexpr double kSmallSystemFontSize = 12;

  // Null for an empty family or a size that is not positive and finite.
  static ZSmartPtr<UIFont> fontWithName(const char* family, double pointSize, bool bold = false);
  static ZSmartPtr<UIFont> systemFontOfSize(double pointSize);
  static ZSmartPtr<UIFont> boldSystemFontOfSize(double pointSize);

  ZSmartPtr<UIFont> fontWithSize(double pointSize) const;
  const std::string& familyName() const noexcept { return m_family; }
  double pointSize() const noexcept { return m_pointSize; }
  bool isBold() const noexcept { return m_bold; }
  // The height of one line as the layout gives it.
  double lineHeight() const;

  // The size the text takes: in lines up to maxWidth wide (0: one line of any
  // width), at most maxLines of them (0: any number). Rounded up to whole
  // points as a label sizes itself.
  ZSize sizeOfText(const ZString* text, double maxWidth = 0, int64_t maxLines = 1) const;

  // This font, or the largest smaller one (in half-point steps, not below
  // minimumSize nor 1 point) in which the text fits the width on one line.
  ZSmartPtr<UIFont> shrunkToFit(const ZString* text, double width, double minimumSize) const;

  // Owned by the font; used under the font engine's lock.
  const PangoFontDescription* pangoDescription() const noexcept { return m_description; }

 private:
  UIFont(std::string family, double pointSize, bool bold);
  ~UIFont() override;

  const std::string m_family;
  const double m_pointSize;
  const bool m_bold;
  PangoFontDescription* m_description;
};
