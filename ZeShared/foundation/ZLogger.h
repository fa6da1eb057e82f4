#pragma once
// Tagged, levelled log lines: 1 error, 2 notice, 3 detail.
//
// zLog builds a record and hands it to the shared ZLogger, which passes it to
// each of its outputs in turn. The one output installed writes records of
// level 2 or lower to standard output through the debug text output, one line
// each: "[hh:mm:ss.mmm] ", "[address] " when the record names an object, the
// message and a line feed. Records above every output's threshold are dropped
// before anything is formatted.
//
// zLog may be called from any thread: the logger's mutex is held while its
// outputs format and write a record, so lines never interleave. The shared
// logger lives until the process ends, so a thread may still log while the
// process exits.

#include <atomic>
#include <cstdint>

#include "foundation/MTextOutput.h"
#include "foundation/ZArray.h"
#include "foundation/ZFormat.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZTextToStream.h"

inline constexpr int32_t kZLogLevelError = 1;
inline constexpr int32_t kZLogLevelNotice = 2;
inline constexpr int32_t kZLogLevelDetail = 3;

// The threshold of the output the shared logger installs.
inline constexpr int32_t kZLogDefaultThreshold = kZLogLevelNotice;

// One call's facts, built on the caller's stack; the strings are borrowed for
// the length of the call.
struct ZLogRecord {
  // Seconds since 2001-01-01 by the wall clock.
  double time;
  int32_t level;
  // Null or the tag as given.
  const char* tag;
  // The object the message is about, or null; only its address is written.
  const MObject* object;
  // The kernel's identifier of the calling thread.
  uint32_t threadId;
  // The current ZThread's whole name; "Main" on any other thread.
  const char* threadName;
};

// Where records go.
class ZLoggerOutput : public ZObject {
 public:
  static constexpr char kClassName[] = "ZLoggerOutput";
  void* castTo(ZClassName name) override { return zCastChain<ZLoggerOutput, ZObject>(this, name); }

  // Writes the record when its level passes, formatting the message from the
  // format and the arguments.
  virtual void write(const ZLogRecord& record, const char* format, ZFormatArgList args) = 0;
  // The highest level written.
  virtual int32_t threshold() const = 0;

 protected:
  ZLoggerOutput() = default;
};

// An output that writes one line per record to a stream, as UTF-8. Which
// columns head the line is chosen once, at creation.
class ZLoggerOutputStream : public ZLoggerOutput {
 public:
  static constexpr char kClassName[] = "ZLoggerOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLoggerOutputStream, ZLoggerOutput>(this, name); }

  struct Columns {
    bool time = true;
    bool date = false;
    bool threadId = false;
    bool tag = false;
    bool object = true;
  };

  // Null for a null stream.
  static ZSmartPtr<ZLoggerOutputStream> create(ZOutputStream* stream, int32_t threshold, Columns columns);

  void write(const ZLogRecord& record, const char* format, ZFormatArgList args) override;
  int32_t threshold() const override { return m_threshold; }

 protected:
  ZLoggerOutputStream(int32_t threshold, Columns columns) : m_threshold(threshold), m_columns(columns) {}
  ~ZLoggerOutputStream() override;

  // The line: the time column (the time stamp, in brackets unless the tag
  // column follows, and a blank), "%08x " with the thread identifier,
  // "[tag] " with the tag cut or blank-filled to 16 characters ("[] " for an
  // empty one), "[%p] " with the object's address, then the message and a
  // line feed. Write failures are not reported: there is nowhere to report
  // them.
  void writeLine(MTextOutput& output, const ZLogRecord& record, const char* format, ZFormatArgList args) const;

 private:
  const int32_t m_threshold;
  const Columns m_columns;
  // On the stream; null in a subclass that writes elsewhere.
  ZSmartPtr<ZTextToStream> m_textWriter;
};

// The same lines written to a text output: the output the shared logger
// installs, on the debug text output.
class ZLoggerOutputDebug : public ZLoggerOutputStream {
 public:
  static constexpr char kClassName[] = "ZLoggerOutputDebug";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLoggerOutputDebug, ZLoggerOutputStream>(this, name); }

  // The time and object columns are on, the date column off. Null for a
  // null output.
  static ZSmartPtr<ZLoggerOutputDebug> create(MTextOutput* output, int32_t threshold, bool showThreadId, bool showTag);

  void write(const ZLogRecord& record, const char* format, ZFormatArgList args) override;

 private:
  ZLoggerOutputDebug(MTextOutput* output, int32_t threshold, Columns columns);
  ~ZLoggerOutputDebug() override;

  ZSmartPtr<MTextOutput> m_output;
};

class ZLogger : public ZObject {
 public:
  static constexpr char kClassName[] = "ZLogger";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLogger, ZObject>(this, name); }

  // Created on first use with its default output installed; never replaced.
  static ZSmartPtr<ZLogger> shared();

  // Whether some output of the shared logger would write a record of this
  // level. Answers without creating the logger: before it exists, the output
  // it will install decides.
  static bool isLevelWritten(int32_t level) noexcept {
    return level <= s_highestThreshold.load(std::memory_order_relaxed);
  }

  // Passes the record to every output in the order they were added; each
  // output gets the arguments from their start.
  void log(int32_t level, const char* tag, const MObject* object, const char* format, ZFormatArgList args);

  // Replaces the default output: the previous one leaves the outputs, the new
  // one joins them at the end. Null only removes the previous one.
  void setDefaultOutput(ZLoggerOutput* output);
  ZSmartPtr<ZLoggerOutput> defaultOutput() const;
  // A null output, or one already present, is not added.
  void addOutput(ZLoggerOutput* output);
  void removeOutput(ZLoggerOutput* output);

  // The recorded lines of the logger's history holder, for a log report; null
  // when it has none, as it is made and as it stays: nothing installs one yet,
  // and a report then sends no lines.
  ZSmartPtr<ZArray> history() const { return nullptr; }

 private:
  ZLogger() = default;
  ~ZLogger() override;

  // Under the mutex.
  void updateHighestThreshold();

  mutable ZMutexInline m_mutex;
  ZSmartPtr<ZLoggerOutput> m_defaultOutput;
  ZSmartPtr<ZMutableArray> m_outputs = ZMutableArray::create();

  // The highest threshold among the shared logger's outputs.
  static std::atomic<int32_t> s_highestThreshold;
};

int32_t zLogV(const char* tag, const MObject* object, int32_t level, const char* format, ZFormatArgList args);

// One record for the shared logger; always 0. A level no output writes costs
// one comparison: the arguments are not even gathered.
template <class... Args>
int32_t zLog(const char* tag, const MObject* object, int32_t level, const char* format, const Args&... args) {
  if (!ZLogger::isLevelWritten(level)) return 0;
  return zWithFormatArgs([&](ZFormatArgList list) { return zLogV(tag, object, level, format, list); }, args...);
}

// The description of `printed` as the message.
int32_t zLogObject(const char* tag, const MObject* object, int32_t level, const MObject* printed);
