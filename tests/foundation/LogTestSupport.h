#pragma once
// Helpers for the logging tests: standard output captured around a call,
// the log lines written while a capture lives, and an object that counts how
// often it is described.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"

namespace log_test {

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

// The log lines written while it lives, at every level.
class LogCapture {
 public:
  LogCapture()
      : m_data(ZMutableData::create()),
        m_output(ZLoggerOutputStream::create(ZDataOutputStream::create(m_data.get()).get(), kZLogLevelDetail,
                                             ZLoggerOutputStream::Columns{})) {
    ZLogger::shared()->addOutput(m_output.get());
  }
  ~LogCapture() { ZLogger::shared()->removeOutput(m_output.get()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return textOf(m_data.get()); }
  bool has(const std::string& part) const { return text().find(part) != std::string::npos; }

 private:
  ZSmartPtr<ZMutableData> m_data;
  ZSmartPtr<ZLoggerOutputStream> m_output;
};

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
