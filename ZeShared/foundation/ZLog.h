#pragma once
// Tagged, levelled log lines on standard output: 1 error, 2 notice, 3 detail.
// Lines above the threshold (2) are dropped before anything is formatted. A
// line is "[hh:mm:ss.mmm] ", "[address] " when an object is given, the
// message and a line feed.

#include <cstdint>

#include "foundation/ZFormat.h"

inline constexpr int32_t kZLogThreshold = 2;

int32_t zLogV(const char* tag, const MObject* object, int32_t level, const char* format, ZFormatArgList args);

template <class... Args>
int32_t zLog(const char* tag, const MObject* object, int32_t level, const char* format, const Args&... args) {
  if (level > kZLogThreshold) return 0;
  return zWithFormatArgs([&](ZFormatArgList list) { return zLogV(tag, object, level, format, list); }, args...);
}
