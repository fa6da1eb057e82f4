// The foundation formatter against the C library's snprintf on the same
// formats. Both write into a reused buffer, so the engine is measured, not the
// growth of a string; the last pair includes making a ZString.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "foundation/ZFormat.h"
#include "foundation/ZString.h"
#include "foundation/ZUnicode.h"

namespace {

// Writes UTF-16 into a fixed buffer; the formats here never fill it.
class BufferOutput final : public ZFormatOutput {
 public:
  void clear() { m_length = 0; }
  const char16_t* units() const { return m_units; }

  void appendUnits(const char16_t* units, size_t count) override {
    std::memcpy(m_units + m_length, units, count * sizeof(char16_t));
    m_length += count;
  }
  void appendUTF8Bytes(const char* bytes, size_t length) override {
    size_t count = 0;
    zUTF8ToUTF16(m_units + m_length, reinterpret_cast<const uint8_t*>(bytes), length, &count);
    m_length += count;
  }
  void appendUnit(char16_t unit) override { m_units[m_length++] = unit; }
  void appendUnitRepeated(char16_t unit, size_t count) override {
    for (size_t i = 0; i < count; ++i) m_units[m_length++] = unit;
  }
  void appendUTF8CString(const char* text) override { appendUTF8Bytes(text, std::strlen(text)); }
  void appendString(const ZString* string) override {
    if (string) appendUnits(string->characters(), static_cast<size_t>(string->length()));
  }

 private:
  char16_t m_units[512];
  size_t m_length = 0;
};

template <class... Values>
void foundation(benchmark::State& state, const char* format, Values... values) {
  BufferOutput output;
  const size_t length = std::strlen(format);
  for (auto _ : state) {
    output.clear();
    const int conversions =
        zWithFormatArgs([&](ZFormatArgList args) { return zFormatBytes(output, format, length, args); }, values...);
    benchmark::DoNotOptimize(conversions);
    benchmark::DoNotOptimize(output.units());
  }
}

template <class... Values>
void cLibrary(benchmark::State& state, const char* format, Values... values) {
  char buffer[512];
  for (auto _ : state) {
    const int length = std::snprintf(buffer, sizeof buffer, format, values...);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(buffer);
  }
}

template <class... Values>
void foundationString(benchmark::State& state, const char* format, Values... values) {
  for (auto _ : state) {
    ZSmartPtr<ZString> string = ZString::createWithCFormat(format, values...);
    benchmark::DoNotOptimize(string.get());
  }
}

constexpr char kMixed[] = "[%5d] %s %08x %.3f %c";

}  // namespace

BENCHMARK_CAPTURE(foundation, d, "%d", 123456);
BENCHMARK_CAPTURE(cLibrary, d, "%d", 123456);
BENCHMARK_CAPTURE(foundation, width_and_string, "%5d %s", 42, "hello");
BENCHMARK_CAPTURE(cLibrary, width_and_string, "%5d %s", 42, "hello");
BENCHMARK_CAPTURE(foundation, zero_filled_hex, "%08x", 0xbeefu);
BENCHMARK_CAPTURE(cLibrary, zero_filled_hex, "%08x", 0xbeefu);
BENCHMARK_CAPTURE(foundation, fixed_point, "%.3f", 3.14159);
BENCHMARK_CAPTURE(cLibrary, fixed_point, "%.3f", 3.14159);
BENCHMARK_CAPTURE(foundation, mixed, kMixed, 5900, "host.example", 0xcafeu, 12.375, 'x');
BENCHMARK_CAPTURE(cLibrary, mixed, kMixed, 5900, "host.example", 0xcafeu, 12.375, 'x');
BENCHMARK_CAPTURE(foundationString, mixed, kMixed, 5900, "host.example", 0xcafeu, 12.375, 'x');
