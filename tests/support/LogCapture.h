#pragma once
// Every log line written while it lives, at every level, as one text.

#include <string>

#include "foundation/ZData.h"
#include "foundation/ZLogger.h"

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const;

 private:
  ZSmartPtr<ZMutableData> m_log;
  ZSmartPtr<ZLoggerOutputStream> m_output;
};
