#pragma once
// What a media sample holds: a format code and integer attributes under
// numeric keys (sizes, plane offsets and pitches of a picture).

#include <cstdint>
#include <map>

#include "foundation/ZObject.h"

// Format codes of video pictures.
inline constexpr int32_t kZMediaTypeYV12 = 300;
// Packed 4:2:2, pixel pairs Cb Y0 Cr Y1.
inline constexpr int32_t kZMediaType2VUY = 301;
// Bi-planar 4:2:0 pixel buffers, video range and full range.
inline constexpr int32_t kZMediaType420VideoRange = 302;
inline constexpr int32_t kZMediaType420FullRange = 303;
// Bi-planar 4:2:0 in memory: a Y plane, then interleaved CbCr.
inline constexpr int32_t kZMediaTypeNV12 = 304;

// Attribute keys of a picture. Offsets are bytes from the buffer's first
// byte; pitches are bytes per row. The chroma pitch counts one component, so
// an interleaved CbCr row is twice as long.
inline constexpr int32_t kZMediaTypeWidth = 1;
inline constexpr int32_t kZMediaTypeHeight = 2;
inline constexpr int32_t kZMediaTypeYOffset = 6;
inline constexpr int32_t kZMediaTypeYPitch = 7;
inline constexpr int32_t kZMediaTypeUVOffset = 12;
inline constexpr int32_t kZMediaTypeUVPitch = 13;
inline constexpr int32_t kZMediaTypePitch = 14;

class ZMediaType final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZMediaType";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMediaType, ZObject>(this, name); }

  static ZSmartPtr<ZMediaType> create(int32_t format) { return ZSmartPtr<ZMediaType>(new ZMediaType(format)); }

  int32_t format() const { return m_format; }
  // 0 when the key has no value.
  int64_t intValueForKey(int32_t key) const;
  void setIntValueForKey(int32_t key, int64_t value) { m_values[key] = value; }

 private:
  explicit ZMediaType(int32_t format) : m_format(format) {}

  const int32_t m_format;
  std::map<int32_t, int64_t> m_values;
};
