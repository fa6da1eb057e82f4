#pragma once
// Result codes: signed 32-bit, 0 for success, negative for a failure, in bands
// by area. -3 (cancelled) is the normal end of a stop and is not reported as an
// error; -101 means the operation goes on asynchronously, -102 that nothing is
// available yet, -103 the end of a stream.

#include <cstdint>

struct ZResult {
  int32_t m_code = 0;

  constexpr ZResult() = default;
  constexpr ZResult(int32_t code) : m_code(code) {}

  constexpr bool failed() const { return m_code < 0; }
  friend constexpr bool operator==(ZResult, ZResult) = default;
};

// A result code together with a value, handed by value to listeners; events
// that report only a code leave the value at 0.
struct ZResultValue {
  int32_t m_code = 0;
  int64_t m_value = 0;

  constexpr ZResultValue() = default;
  constexpr ZResultValue(int32_t code, int64_t value = 0) : m_code(code), m_value(value) {}
  constexpr ZResultValue(ZResult result) : m_code(result.m_code) {}

  friend constexpr bool operator==(const ZResultValue&, const ZResultValue&) = default;
};

// The short English text of a code for log lines and debug output; "Unknown"
// for a code without one. Never null.
const char* zResultCodeMessage(int32_t code);

// The code for an operating-system error number; -1 for a number without one.
int32_t zResultFromErrnoValue(int number);
// The code for the calling thread's current errno.
int32_t zResultFromErrno();
