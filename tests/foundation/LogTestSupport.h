#pragma once
// Helpers for the logging tests: a fixed local time zone, standard output
// captured around a call, and an object that counts how often it is
// described.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

namespace log_test {

// Sets TZ for the test and puts back what was there.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* previous = std::getenv("TZ")) m_previous = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_previous) {
      setenv("TZ", m_previous->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> m_previous;
};

// What the body wrote to descriptor 1.
template <class Body>
std::string capturedStdout(Body&& body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

inline std::string textOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

// Describes itself as "described" and counts the descriptions.
class CountingObject : public ZObject {
 public:
  static constexpr char kClassName[] = "CountingObject";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CountingObject, ZObject>(this, name); }

  static ZSmartPtr<CountingObject> create() { return zNew<CountingObject>(); }

  ZSmartPtr<ZString> description() const override {
    m_descriptions.fetch_add(1);
    return ZString::createWithUTF8String("described");
  }
  int descriptions() const { return m_descriptions.load(); }

 private:
  mutable std::atomic<int> m_descriptions{0};
};

}  // namespace log_test
