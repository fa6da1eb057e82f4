#include "platform/CoreText/ZFontFT.h"

#include <cmath>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <pango/pangofc-fontmap.h>

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "platform/CoreText/ZTextEngine.h"

namespace {

ZClassRegistration<ZFontFT> s_registration(ZFont::kClassName);

bool sizeAllowed(float size) { return size > 0 && size <= kZFontMaxPointSize; }

// The top of a glyph above the baseline, in font units; 0 when the font has
// no such glyph.
double glyphTop(FT_Face face, FT_ULong character) {
  if (FT_Get_Char_Index(face, character) == 0) return 0;
  if (FT_Load_Char(face, character, FT_LOAD_NO_SCALE) != 0) return 0;
  return static_cast<double>(face->glyph->metrics.horiBearingY);
}

}  // namespace

ZSmartPtr<ZFontDescriptorFC> ZFontDescriptorFC::create(FcPattern* pattern) {
  return ZSmartPtr<ZFontDescriptorFC>(new ZFontDescriptorFC(pattern));
}

ZFontFT::~ZFontFT() {
  if (m_description) pango_font_description_free(m_description);
}

ZSmartPtr<ZString> ZFontFT::defaultFontName() const { return ZString::createWithUTF8String("Helvetica"); }

ZSmartPtr<ZString> ZFontFT::defaultBoldFontName() const { return ZString::createWithUTF8String("Helvetica"); }

int32_t ZFontFT::initWithName(ZString* name, int32_t traits, bool computeMetrics, float size) {
  const char* family = name ? name->utf8String() : nullptr;
  if (!family || !*family || !sizeAllowed(size)) return -1;
  std::lock_guard lock(ZTextEngine::mutex());
  FcConfig* config = ZTextEngine::config();
  if (!config) return -1;
  FcPattern* request = FcPatternCreate();
  FcPatternAddString(request, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // Traits 1 to 3 ask for the bold, the italic or both; any other value for
  // the font as it is.
  if (traits == kZFontTraitsBold || traits == kZFontTraitsBoldItalic)
    FcPatternAddInteger(request, FC_WEIGHT, FC_WEIGHT_BOLD);
  if (traits == kZFontTraitsItalic || traits == kZFontTraitsBoldItalic)
    FcPatternAddInteger(request, FC_SLANT, FC_SLANT_ITALIC);
  FcPatternAddBool(request, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, request, &result);
  FcPatternDestroy(request);
  if (!match) return -1;
  const int32_t status = applyMatch(match, name, traits, computeMetrics, size);
  FcPatternDestroy(match);
  return status;
}

int32_t ZFontFT::initWithDescriptor(const ZObject* descriptor, float size) {
  const ZFontDescriptorFC* source = zCastBorrowed<ZFontDescriptorFC>(descriptor);
  if (!source || !sizeAllowed(size)) return -1;
  std::lock_guard lock(ZTextEngine::mutex());
  FcChar8* postScriptName = nullptr;
  ZSmartPtr<ZString> name;
  if (FcPatternGetString(source->pattern(), FC_POSTSCRIPT_NAME, 0, &postScriptName) == FcResultMatch)
    name = ZString::createWithUTF8String(reinterpret_cast<const char*>(postScriptName));
  return applyMatch(source->pattern(), name.get(), kZFontTraitsRegular, false, size);
}

int32_t ZFontFT::applyMatch(FcPattern* match, ZString* name, int32_t traits, bool computeMetrics, float size) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return -1;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FT_Library library = ZTextEngine::freeType();
  FT_Face face = nullptr;
  if (!library || FT_New_Face(library, reinterpret_cast<const char*>(file), index, &face) != 0) return -1;

  const double scale = static_cast<double>(size) / face->units_per_EM;
  const double ascent = face->ascender * scale;
  m_descent = -face->descender * scale;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const bool hasHeights = os2 && os2->version >= 2 && os2->sCapHeight > 0;
  m_capHeight = (hasHeights ? os2->sCapHeight : glyphTop(face, 'H')) * scale;
  m_xHeight = (hasHeights ? os2->sxHeight : glyphTop(face, 'x')) * scale;
  if (computeMetrics) {
    const bool hasW = FT_Load_Char(face, 'w', FT_LOAD_NO_SCALE) == 0;
    setMetrics(hasW ? face->glyph->advance.x * scale : 0,
               std::round(static_cast<float>(ascent) + static_cast<float>(m_descent) + 1.0f));
  }
  FT_Done_Face(face);

  m_filePath = reinterpret_cast<const char*>(file);
  m_descriptor = ZFontDescriptorFC::create(match);
  if (m_description) pango_font_description_free(m_description);
  m_description = pango_fc_font_description_from_pattern(match, FALSE);
  // One point is one pixel of the bitmap the text is drawn into.
  pango_font_description_set_absolute_size(m_description, static_cast<double>(size) * PANGO_SCALE);
  setAttributes(name, size, traits, computeMetrics);
  return 0;
}
