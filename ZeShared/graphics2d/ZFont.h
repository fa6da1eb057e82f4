#pragma once
// A font at a point size, shared read-only by labels, overlays and the text
// drawing of platform bitmaps. The class is abstract: the one implementation
// registers under "ZFont" and is created through the class factory, so
// portable code never names the font engine.
//
// Two fonts are equal when their names and sizes are: traits are not part of
// equality, so a bold and a regular font of one name and size match.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZString.h"

inline constexpr int32_t kZFontTraitsRegular = 0;
inline constexpr int32_t kZFontTraitsBold = 1;
inline constexpr int32_t kZFontTraitsItalic = 2;
inline constexpr int32_t kZFontTraitsBoldItalic = 3;

class ZFont : public ZObject {
 public:
  static constexpr char kClassName[] = "ZFont";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFont, ZObject>(this, name); }

  // The default font (defaultFontName, traits regular) or its bold variant
  // (defaultBoldFontName, traits bold) at the size; null when no font
  // implementation is registered or the font cannot be made.
  static ZSmartPtr<ZFont> createDefaultFont(float size);
  static ZSmartPtr<ZFont> createDefaultBoldFont(float size);
  // A font like `font` at another size: from its descriptor when it has one,
  // else from its name, traits and metrics flag. Null for a null font or when
  // the new font cannot be made.
  static ZSmartPtr<ZFont> createFontLike(const ZFont* font, float size);

  // 0, or -1 when no platform font could be made for the name and traits.
  // With `computeMetrics` the width of "w" and the line height are measured.
  virtual int32_t initWithName(ZString* name, int32_t traits, bool computeMetrics, float size) = 0;
  // From a descriptor of fontDescriptor at the size; the name becomes the
  // platform font's own (PostScript) name. -7 where descriptors are not
  // supported, -1 when the font cannot be made.
  virtual int32_t initWithDescriptor(const ZObject* descriptor, float size) { return -7; }
  // What describes the platform font apart from its size, or null.
  virtual ZSmartPtr<ZObject> fontDescriptor() const { return nullptr; }
  virtual ZSmartPtr<ZString> defaultFontName() const = 0;
  virtual ZSmartPtr<ZString> defaultBoldFontName() const = 0;

  // The name the font was asked for, or the platform font's PostScript name.
  ZSmartPtr<ZString> name() const { return m_name; }
  void setName(ZString* name) { m_name = ZSmartPtr<ZString>(name); }
  float pointSize() const { return m_size; }
  // kZFontTraits*: 0 regular, 1 bold, 2 italic, 3 bold italic.
  int32_t traits() const { return m_traits; }
  bool computesMetrics() const { return m_computeMetrics; }
  // Measured only when the metrics flag was set; 0 otherwise.
  double widthOfW() const { return m_widthOfW; }
  double lineHeight() const { return m_lineHeight; }

  // In points; 0 for a font without a platform font.
  virtual double descent() const { return 0; }
  virtual double capHeight() const { return 0; }
  virtual double xHeight() const { return 0; }

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;

 protected:
  ZFont() = default;
  ~ZFont() override = default;

  // What the initialisers store once the platform font exists.
  void setAttributes(ZString* name, float size, int32_t traits, bool computeMetrics);
  void setMetrics(double widthOfW, double lineHeight) {
    m_widthOfW = widthOfW;
    m_lineHeight = lineHeight;
  }

 private:
  ZSmartPtr<ZString> m_name;
  float m_size = 0;
  int32_t m_traits = kZFontTraitsRegular;
  bool m_computeMetrics = false;
  double m_widthOfW = 0;
  double m_lineHeight = 0;
};
