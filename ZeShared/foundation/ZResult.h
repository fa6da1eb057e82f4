#pragma once
// Result codes: signed 32-bit, 0 for success, negative for a failure, in bands
// by area. -3 (cancelled) is the normal end of a stop and is not reported as an
// error; -101 means the operation goes on asynchronously, -102 that nothing is
// available yet, -103 the end of a stream.

#include <cstdint>
#include <span>
#include <vector>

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

// The short English text of a code for log lines and debug output, from the
// tables of every subsystem linked into the program; "Unknown" for a code
// without one. Never null.
const char* zResultCodeMessage(int32_t code);

// One code's log text, as a subsystem's table gives it.
struct ZResultCodeText {
  int32_t m_code;
  const char* m_text;
};

// Adds a subsystem's texts to those zResultCodeMessage finds. Each subsystem
// keeps one at namespace scope beside its header of named codes, so a program
// knows the texts of exactly the libraries it links. Tables are only added
// during static initialization, before any thread reads them.
class ZResultCodeTable {
 public:
  ZResultCodeTable(const char* subsystem, std::span<const ZResultCodeText> texts);
  ZResultCodeTable(const ZResultCodeTable&) = delete;
  ZResultCodeTable& operator=(const ZResultCodeTable&) = delete;
};

// Every registered code with its subsystem and text, in registration order,
// so a test can check that no value carries two meanings.
struct ZResultCodeEntry {
  const char* m_subsystem;
  int32_t m_code;
  const char* m_text;
};
std::vector<ZResultCodeEntry> zResultCodeEntries();

// The code for an operating-system error number; -1 for a number without one.
int32_t zResultFromErrnoValue(int number);
// The code for the calling thread's current errno.
int32_t zResultFromErrno();
