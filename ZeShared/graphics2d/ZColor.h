#pragma once
// An immutable colour: four 8-bit channels with straight (not premultiplied)
// alpha, packed as the RGBA32 pixel word r | g << 8 | b << 16 | a << 24, so a
// colour's word can be stored into an RGBA32 bitmap as it is.

#include <cstdint>

#include "foundation/ZObject.h"

using ZColorRGBA32 = uint32_t;

class ZColor final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZColor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZColor, ZObject>(this, name); }

  // Each channel keeps its low 8 bits, so an out-of-range value wraps rather
  // than saturates.
  static ZSmartPtr<ZColor> create(int32_t r, int32_t g, int32_t b, int32_t a);
  // Each float is scaled by 255 and truncated toward zero (1.0 -> 255,
  // 0.5 -> 127); the integer's low 8 bits are kept.
  static ZSmartPtr<ZColor> createWithFloats(float r, float g, float b, float a);
  static ZSmartPtr<ZColor> createWithWord(ZColorRGBA32 word);
  static ZSmartPtr<ZColor> white() { return createWithWord(0xFFFFFFFFu); }
  static ZSmartPtr<ZColor> clear() { return createWithWord(0); }

  ZColorRGBA32 rgba() const { return m_rgba; }
  uint8_t red() const { return static_cast<uint8_t>(m_rgba); }
  uint8_t green() const { return static_cast<uint8_t>(m_rgba >> 8); }
  uint8_t blue() const { return static_cast<uint8_t>(m_rgba >> 16); }
  uint8_t alpha() const { return static_cast<uint8_t>(m_rgba >> 24); }

  // r/255, g/255, b/255, a/255.
  void components(float out[4]) const;
  // The colour channels scaled by alpha (r·a/65025 …), alpha as a/255.
  void premultipliedComponents(float out[4]) const;

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override { return m_rgba; }
  ZSmartPtr<ZObject> copy() const override;
  ZSmartPtr<ZString> description() const override;

 private:
  explicit ZColor(ZColorRGBA32 rgba) : m_rgba(rgba) {}

  const ZColorRGBA32 m_rgba;
};
