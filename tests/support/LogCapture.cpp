#include "tests/support/LogCapture.h"

#include "foundation/ZStream.h"

LogCapture::LogCapture() : m_log(ZMutableData::create()) {
  m_output = ZLoggerOutputStream::create(ZDataOutputStream::create(m_log.get()).get(), kZLogLevelDetail + 10,
                                         ZLoggerOutputStream::Columns{});
  ZLogger::shared()->addOutput(m_output.get());
}

LogCapture::~LogCapture() { ZLogger::shared()->removeOutput(m_output.get()); }

std::string LogCapture::text() const {
  return std::string(reinterpret_cast<const char*>(m_log->bytes()), m_log->length());
}
