#pragma once
// The font over fontconfig and FreeType: the name (with the traits) is matched
// to a font file by fontconfig, its metrics are read with FreeType, and text
// is laid out with the Pango description made from the match. Registered as
// the implementation of "ZFont". Immutable once initialised (but for the
// name), so any thread may use it.

#include <cstdint>
#include <string>

#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include "graphics2d/ZFont.h"

// Point sizes beyond this are refused: a glyph is rendered as a mask of about
// its size squared, and a size from a scaled label or a stored style must not
// ask for gigabytes.
inline constexpr float kZFontMaxPointSize = 2048.0f;

// The matched font pattern, apart from its size: what a font hands out as its
// descriptor and is made again from at another size.
class ZFontDescriptorFC final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZFontDescriptorFC";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFontDescriptorFC, ZObject>(this, name); }

  // Takes a reference to the pattern.
  static ZSmartPtr<ZFontDescriptorFC> create(FcPattern* pattern);
  FcPattern* pattern() const { return m_pattern; }

 private:
  explicit ZFontDescriptorFC(FcPattern* pattern) : m_pattern(pattern) { FcPatternReference(pattern); }
  ~ZFontDescriptorFC() override { FcPatternDestroy(m_pattern); }

  FcPattern* const m_pattern;
};

class ZFontFT final : public ZFont {
 public:
  static constexpr char kClassName[] = "ZFontFT";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFontFT, ZFont>(this, name); }

  // Empty; created by the class factory.
  ZFontFT() = default;

  // -1 for a null or empty name, a size that is not a positive number up to
  // kZFontMaxPointSize, or when no font file matches.
  int32_t initWithName(ZString* name, int32_t traits, bool computeMetrics, float size) override;
  // -1 for anything but a descriptor of this class, or a refused size.
  int32_t initWithDescriptor(const ZObject* descriptor, float size) override;
  ZSmartPtr<ZObject> fontDescriptor() const override { return m_descriptor; }
  ZSmartPtr<ZString> defaultFontName() const override;
  ZSmartPtr<ZString> defaultBoldFontName() const override;

  double descent() const override { return m_descent; }
  double capHeight() const override { return m_capHeight; }
  double xHeight() const override { return m_xHeight; }

  // What Pango lays the font's text out with, at the point size in pixels;
  // null before a successful initialiser.
  const PangoFontDescription* pangoDescription() const { return m_description; }
  // The font file fontconfig matched.
  const std::string& filePath() const { return m_filePath; }

 private:
  ~ZFontFT() override;

  // Keeps the matched pattern, makes the Pango description and reads the
  // metrics; -1 when the file cannot be read.
  int32_t applyMatch(FcPattern* match, ZString* name, int32_t traits, bool computeMetrics, float size);

  ZSmartPtr<ZFontDescriptorFC> m_descriptor;
  PangoFontDescription* m_description = nullptr;
  std::string m_filePath;
  double m_descent = 0;
  double m_capHeight = 0;
  double m_xHeight = 0;
};
