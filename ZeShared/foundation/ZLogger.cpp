#include "foundation/ZLogger.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "foundation/ZDate.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZThread.h"

namespace {

// Tags are cut or blank-filled to this many bytes in the tag column.
constexpr size_t kTagWidth = 16;

// The calling thread as records name it: the kernel's thread identifier,
// which is what ps, top and debuggers show on Linux, and the whole name of
// the current ZThread ("Main" for any other thread).
void currentThread(uint32_t* id, const char** name) {
  *id = static_cast<uint32_t>(gettid());
  *name = ZThread::currentName();
}

}  // namespace

// ---------------------------------------------------------------------------
// Outputs

ZSmartPtr<ZLoggerOutputStream> ZLoggerOutputStream::create(ZOutputStream* stream, int32_t threshold, Columns columns) {
  if (!stream) return nullptr;
  ZSmartPtr<ZLoggerOutputStream> output(new ZLoggerOutputStream(threshold, columns));
  output->m_textWriter = ZTextToStream::create();
  output->m_textWriter->setOutputStream(stream);
  return output;
}

ZLoggerOutputStream::~ZLoggerOutputStream() = default;

void ZLoggerOutputStream::write(const ZLogRecord& record, const char* format, ZFormatArgList args) {
  if (m_threshold < record.level || !m_textWriter) return;
  writeLine(*m_textWriter, record, format, args);
}

void ZLoggerOutputStream::writeLine(MTextOutput& output, const ZLogRecord& record, const char* format,
                                    ZFormatArgList args) const {
  // Time, thread and tag columns: "[" stamp "] " + "%08x " + "[" 16 "] ".
  char head[kZLogTimeStampCapacity + 3 + 9 + kTagWidth + 3];
  size_t length = 0;
  if (m_columns.date || m_columns.time) {
    char stamp[kZLogTimeStampCapacity];
    const size_t stampLength = zLogTimeStamp(stamp, record.time, m_columns.date, m_columns.time);
    // With a tag column the time needs no brackets to stand apart.
    if (!m_columns.tag) head[length++] = '[';
    std::memcpy(head + length, stamp, stampLength);
    length += stampLength;
    if (!m_columns.tag) head[length++] = ']';
    head[length++] = ' ';
  }
  if (m_columns.threadId) {
    length += static_cast<size_t>(std::snprintf(head + length, sizeof head - length, "%08x ", record.threadId));
  }
  if (record.tag && m_columns.tag) {
    head[length++] = '[';
    if (record.tag[0] != '\0') {
      const size_t tagLength = strnlen(record.tag, kTagWidth);
      std::memcpy(head + length, record.tag, tagLength);
      std::memset(head + length + tagLength, ' ', kTagWidth - tagLength);
      length += kTagWidth;
    }
    head[length++] = ']';
    head[length++] = ' ';
  }
  if (length > 0) output.writeBytes(head, length);
  if (record.object && m_columns.object) {
    output.writeCFormat("[%p] ", static_cast<const void*>(record.object->primaryObject()));
  }
  output.writeCFormatV(format, args);
  output.writeCharacter(u'\n');
}

ZSmartPtr<ZLoggerOutputDebug> ZLoggerOutputDebug::create(MTextOutput* output, int32_t threshold, bool showThreadId,
                                                         bool showTag) {
  if (!output) return nullptr;
  Columns columns;
  columns.threadId = showThreadId;
  columns.tag = showTag;
  return ZSmartPtr<ZLoggerOutputDebug>(new ZLoggerOutputDebug(output, threshold, columns));
}

ZLoggerOutputDebug::ZLoggerOutputDebug(MTextOutput* output, int32_t threshold, Columns columns)
    : ZLoggerOutputStream(threshold, columns), m_output(output) {}

ZLoggerOutputDebug::~ZLoggerOutputDebug() = default;

void ZLoggerOutputDebug::write(const ZLogRecord& record, const char* format, ZFormatArgList args) {
  if (threshold() < record.level) return;
  writeLine(*m_output, record, format, args);
}

// ---------------------------------------------------------------------------
// The logger

std::atomic<int32_t> ZLogger::s_highestThreshold{kZLogDefaultThreshold};

ZSmartPtr<ZLogger> ZLogger::shared() {
  // Never released: threads may still log while the process exits, and
  // destructors that run at exit may log too.
  static ZLogger* const logger = [] {
    ZSmartPtr<ZLogger> created(new ZLogger());
    created->setDefaultOutput(
        ZLoggerOutputDebug::create(zDebugTextOutput().get(), kZLogDefaultThreshold, false, false).get());
    return created.detach();
  }();
  return ZSmartPtr<ZLogger>(logger);
}

ZLogger::~ZLogger() = default;

void ZLogger::log(int32_t level, const char* tag, const MObject* object, const char* format, ZFormatArgList args) {
  std::lock_guard lock(m_mutex);
  ZLogRecord record{ZDate::timeIntervalSinceReferenceDate(), level, tag, object, 0, nullptr};
  currentThread(&record.threadId, &record.threadName);
  for (uint64_t i = 0; i < m_outputs->count(); ++i) {
    if (auto* output = zCastBorrowed<ZLoggerOutput>(m_outputs->objectAtIndexNoRetain(i))) {
      output->write(record, format, args);
    }
  }
}

void ZLogger::setDefaultOutput(ZLoggerOutput* output) {
  std::lock_guard lock(m_mutex);
  if (m_defaultOutput) m_outputs->removeObject(m_defaultOutput.get());
  m_defaultOutput.reset(output);
  if (output) m_outputs->addObject(output);
  updateHighestThreshold();
}

ZSmartPtr<ZLoggerOutput> ZLogger::defaultOutput() const {
  std::lock_guard lock(m_mutex);
  return m_defaultOutput;
}

void ZLogger::addOutput(ZLoggerOutput* output) {
  std::lock_guard lock(m_mutex);
  if (!output || m_outputs->containsObject(output)) return;
  m_outputs->addObject(output);
  updateHighestThreshold();
}

void ZLogger::removeOutput(ZLoggerOutput* output) {
  std::lock_guard lock(m_mutex);
  if (!output) return;
  m_outputs->removeObject(output);
  if (m_defaultOutput.get() == output) m_defaultOutput = nullptr;
  updateHighestThreshold();
}

void ZLogger::updateHighestThreshold() {
  int32_t highest = std::numeric_limits<int32_t>::min();
  for (uint64_t i = 0; i < m_outputs->count(); ++i) {
    if (auto* output = zCastBorrowed<ZLoggerOutput>(m_outputs->objectAtIndexNoRetain(i))) {
      highest = std::max(highest, output->threshold());
    }
  }
  s_highestThreshold.store(highest, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Entry points

int32_t zLogV(const char* tag, const MObject* object, int32_t level, const char* format, ZFormatArgList args) {
  ZLogger::shared()->log(level, tag, object, format, args);
  return 0;
}

int32_t zLogObject(const char* tag, const MObject* object, int32_t level, const MObject* printed) {
  return zLog(tag, object, level, "%Z", printed);
}
