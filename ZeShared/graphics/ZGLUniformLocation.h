#pragma once
// Where a program keeps one uniform: the record a program answers for a
// uniform name, and the object that carries such a record in a uniform layout
// (a dictionary from uniform name to ZGLUniformValue).

#include <cstdint>

#include "foundation/ZObject.h"

inline constexpr int32_t kZGLUniformStageVertex = 0;
inline constexpr int32_t kZGLUniformStageFragment = 1;

struct ZGLUniformLocation {
  // −1 when the program has no uniform of that name; every setter given such
  // a location does nothing.
  int32_t slot = -1;
  int64_t reserved = 0;
  int32_t stage = kZGLUniformStageVertex;

  bool isPresent() const { return slot >= 0; }
};

class ZGLUniformValue final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLUniformValue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLUniformValue, ZObject>(this, name); }

  static ZSmartPtr<ZGLUniformValue> create(const ZGLUniformLocation& location);

  const ZGLUniformLocation& location() const { return m_location; }

 private:
  explicit ZGLUniformValue(const ZGLUniformLocation& location) : m_location(location) {}

  const ZGLUniformLocation m_location;
};
