#include "graphics2d/ZFont.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZGeometry.h"

namespace {

ZSmartPtr<ZFont> createDefault(float size, bool bold) {
  ZSmartPtr<ZFont> font = ZClassFactory::shared()->createInstanceOf<ZFont>(0);
  if (!font) return nullptr;
  ZSmartPtr<ZString> name = bold ? font->defaultBoldFontName() : font->defaultFontName();
  if (font->initWithName(name.get(), bold ? kZFontTraitsBold : kZFontTraitsRegular, false, size) != 0) return nullptr;
  return font;
}

}  // namespace

ZSmartPtr<ZFont> ZFont::createDefaultFont(float size) { return createDefault(size, false); }

ZSmartPtr<ZFont> ZFont::createDefaultBoldFont(float size) { return createDefault(size, true); }

ZSmartPtr<ZFont> ZFont::createFontLike(const ZFont* font, float size) {
  if (!font) return nullptr;
  ZSmartPtr<ZFont> created = ZClassFactory::shared()->createInstanceOf<ZFont>(0);
  if (!created) return nullptr;
  ZSmartPtr<ZObject> descriptor = font->fontDescriptor();
  const int32_t result = descriptor
                             ? created->initWithDescriptor(descriptor.get(), size)
                             : created->initWithName(font->m_name.get(), font->m_traits, font->m_computeMetrics, size);
  return result == 0 ? created : nullptr;
}

void ZFont::setAttributes(ZString* name, float size, int32_t traits, bool computeMetrics) {
  m_name = ZSmartPtr<ZString>(name);
  m_size = size;
  m_traits = traits;
  m_computeMetrics = computeMetrics;
}

bool ZFont::isEqual(const ZObject* other) const {
  if (other == this) return true;
  const ZFont* font = zCastBorrowed<ZFont>(other);
  return font && ZObject::isEqualObjects(m_name.get(), font->m_name.get()) && m_size == font->m_size;
}

// Traits stay out of the hash as they stay out of equality: a bold and a
// regular font that are equal must find each other as keys.
uint64_t ZFont::hash() const {
  const uint64_t nameHash = m_name ? m_name->hash() : 0;
  return nameHash ^ zTruncateToInteger<uint32_t>(static_cast<double>(m_size) * 100.0);
}
