#pragma once
// An input stream that hands out scripted segments: a read takes bytes from
// the current segment only, a used-up segment answers -102 once before the
// next one starts, and after the last segment the stream ends (-103).

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ZStream.h"

namespace websocket_test {

class ScriptedInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ScriptedInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ScriptedInputStream, ZInputStream>(this, name); }

  static ZSmartPtr<ScriptedInputStream> create(std::vector<std::string> segments) {
    return ZSmartPtr<ScriptedInputStream>(new ScriptedInputStream(std::move(segments)));
  }

  int32_t waitForDataWithTimeout(double) override {
    if (isCancelled()) return -3;
    return m_index < m_segments.size() ? 0 : -103;
  }
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    *count = 0;
    if (isCancelled()) return -3;
    if (m_index >= m_segments.size()) return -103;
    const std::string& segment = m_segments[m_index];
    if (m_offset == segment.size()) {
      ++m_index;
      m_offset = 0;
      return -102;
    }
    const uint64_t piece = std::min<uint64_t>(size, segment.size() - m_offset);
    std::memcpy(buffer, segment.data() + m_offset, piece);
    m_offset += piece;
    *count = piece;
    return 0;
  }

 private:
  explicit ScriptedInputStream(std::vector<std::string> segments) : m_segments(std::move(segments)) {}

  std::vector<std::string> m_segments;
  size_t m_index = 0;
  size_t m_offset = 0;
};

}  // namespace websocket_test
