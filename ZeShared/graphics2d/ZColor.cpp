#include "graphics2d/ZColor.h"

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"

ZSmartPtr<ZColor> ZColor::createWithWord(ZColorRGBA32 word) { return ZSmartPtr<ZColor>(new ZColor(word)); }

ZSmartPtr<ZColor> ZColor::create(int32_t r, int32_t g, int32_t b, int32_t a) {
  const auto low = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; };
  return createWithWord(low(r) | low(g) << 8 | low(b) << 16 | low(a) << 24);
}

ZSmartPtr<ZColor> ZColor::createWithFloats(float r, float g, float b, float a) {
  // The product goes through the saturating truncation so that a NaN or a huge
  // channel gives a defined integer instead of undefined behaviour.
  const auto channel = [](float v) { return zTruncateToInteger<int32_t>(static_cast<double>(v * 255.0f)); };
  return create(channel(r), channel(g), channel(b), channel(a));
}

void ZColor::components(float out[4]) const {
  out[0] = red() / 255.0f;
  out[1] = green() / 255.0f;
  out[2] = blue() / 255.0f;
  out[3] = alpha() / 255.0f;
}

void ZColor::premultipliedComponents(float out[4]) const {
  const float a = alpha();
  out[0] = red() * a / 65025.0f;
  out[1] = green() * a / 65025.0f;
  out[2] = blue() * a / 65025.0f;
  out[3] = a / 255.0f;
}

bool ZColor::isEqual(const ZObject* other) const {
  if (!other) return false;
  auto* color = static_cast<ZColor*>(const_cast<ZObject*>(other)->castTo(kClassName));
  return color && color->m_rgba == m_rgba;
}

ZSmartPtr<ZObject> ZColor::copy() const { return createWithWord(m_rgba); }

ZSmartPtr<ZString> ZColor::description() const {
  return ZString::createWithCFormat("<ZColor: %d %d %d a:%d>", int32_t{red()}, int32_t{green()}, int32_t{blue()},
                                    int32_t{alpha()});
}
