#pragma once
// Test doubles for the stream tests: an input stream that plays a script of
// read results, an output stream that records or refuses writes, and a run
// loop turned by hand.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStream.h"

// One read of the script: its result and the bytes it delivers.
struct ScriptedRead {
  int32_t result = 0;
  std::string bytes;
};

// The bytes as reads of `segment` bytes each (the last may be shorter), then
// the end of the stream: how fuzz targets feed a stream in pieces.
inline std::vector<ScriptedRead> scriptedSegments(const uint8_t* data, size_t size, size_t segment) {
  std::vector<ScriptedRead> reads;
  for (size_t offset = 0; offset < size; offset += segment) {
    const size_t length = std::min(segment, size - offset);
    reads.push_back({0, std::string(reinterpret_cast<const char*>(data + offset), length)});
  }
  reads.push_back({-103, ""});
  return reads;
}

// Reads come from the script in order; with nothing scripted a read gives
// -102. Each wait makes the next scheduled arrival readable at once; without
// one it blocks for the whole time-out (or until cancelled).
class ScriptedInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ScriptedInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ScriptedInputStream, ZInputStream>(this, name); }

  static ZSmartPtr<ScriptedInputStream> create(std::vector<ScriptedRead> reads = {},
                                               std::vector<ScriptedRead> arrivals = {}) {
    auto stream = ZSmartPtr<ScriptedInputStream>(new ScriptedInputStream());
    stream->m_reads.assign(reads.begin(), reads.end());
    stream->m_arrivals.assign(arrivals.begin(), arrivals.end());
    return stream;
  }

  // Makes bytes (or an end, or a failure) readable now, from any thread.
  void arrive(ScriptedRead read) {
    std::lock_guard lock(m_state);
    m_reads.push_back(std::move(read));
    m_changed.notify_all();
  }

  // Every later wait gives this code at once.
  void failWaitsWith(int32_t result) {
    std::lock_guard lock(m_state);
    m_waitFailure = result;
  }

  int32_t waitForDataWithTimeout(double seconds) override {
    std::unique_lock lock(m_state);
    ++m_waits;
    if (m_waitFailure) return m_waitFailure;
    if (m_reads.empty() && !m_arrivals.empty()) {
      m_reads.push_back(m_arrivals.front());
      m_arrivals.pop_front();
    }
    m_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                       [&] { return m_cancelRequested || !m_reads.empty(); });
    if (m_cancelRequested) return -3;
    if (m_reads.empty()) return -102;
    const ScriptedRead& next = m_reads.front();
    return next.result == -103 && next.bytes.empty() ? -103 : 0;
  }

  int32_t read(void* buffer, uint64_t size, uint64_t* count) override {
    std::lock_guard lock(m_state);
    ++m_readCalls;
    *count = 0;
    if (m_cancelRequested) return -3;
    if (m_reads.empty()) return -102;
    ScriptedRead& next = m_reads.front();
    const uint64_t taken = std::min<uint64_t>(size, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), taken);
    *count = taken;
    addBytesRead(taken);
    const int32_t result = next.result;
    if (taken < next.bytes.size()) {
      next.bytes.erase(0, taken);
    } else {
      m_reads.pop_front();
    }
    return result;
  }

  void cancel() override {
    ZInputStream::cancel();
    std::lock_guard lock(m_state);
    m_cancelRequested = true;
    m_changed.notify_all();
  }

  // What runLoopSource answers (null: the stream is polled).
  void setRunLoopSource(MRunLoopSource* source) { m_source.reset(source); }
  ZSmartPtr<MRunLoopSource> runLoopSource() override { return m_source; }

  int waits() {
    std::lock_guard lock(m_state);
    return m_waits;
  }
  int readCalls() {
    std::lock_guard lock(m_state);
    return m_readCalls;
  }
  double storedTimeout() const { return timeout(); }

 private:
  ScriptedInputStream() = default;

  std::mutex m_state;
  std::condition_variable m_changed;
  std::deque<ScriptedRead> m_reads;
  std::deque<ScriptedRead> m_arrivals;
  bool m_cancelRequested = false;
  int32_t m_waitFailure = 0;
  ZSmartPtr<MRunLoopSource> m_source;
  int m_waits = 0;
  int m_readCalls = 0;
};

// Records every write as one piece; fails every write with failWith when set.
class RecordingOutputStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "RecordingOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingOutputStream, ZOutputStream>(this, name); }

  static ZSmartPtr<RecordingOutputStream> create(int32_t failWith = 0) {
    auto stream = ZSmartPtr<RecordingOutputStream>(new RecordingOutputStream());
    stream->m_failWith = failWith;
    return stream;
  }

  int32_t write(const void* bytes, uint64_t length) override {
    if (m_failWith) return m_failWith;
    m_pieces.emplace_back(static_cast<const char*>(bytes), length);
    addBytesWritten(length);
    return 0;
  }

  std::string text() const {
    std::string all;
    for (const std::string& piece : m_pieces) all += piece;
    return all;
  }
  bool cancelled() const { return isCancelled(); }
  double storedTimeout() const { return timeout(); }

  std::vector<std::string> m_pieces;

 private:
  RecordingOutputStream() = default;

  int32_t m_failWith = 0;
};

// A run loop driven by the test: turn() runs the queued calls, then polls every
// polled source and delivers non-zero events, as a real loop does on each turn.
// Registrations and queued calls hold their targets like a real loop.
class ScriptedRunLoop : public ZRunLoop {
 public:
  static constexpr char kClassName[] = "ScriptedRunLoop";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ScriptedRunLoop, ZRunLoop>(this, name); }

  struct Registration {
    ZSmartPtr<MRunLoopSource> source;
    ZSmartPtr<ZRunLoopSourceListener> listener;
    int32_t mode = 0;
    std::string name;
  };

  static ZSmartPtr<ScriptedRunLoop> create() { return ZSmartPtr<ScriptedRunLoop>(new ScriptedRunLoop()); }

  ~ScriptedRunLoop() override {
    for (const auto& call : m_queue) call->releaseTarget();
    for (const auto& registration : m_sources) registration.listener->releaseTarget();
  }

  // Refuses every later addSource with this code when not 0.
  void refuseSources(int32_t result) { m_refuseWith = result; }

  void turn() {
    std::vector<ZSmartPtr<ZSelector>> calls;
    {
      std::lock_guard lock(m_mutex);
      calls.swap(m_queue);
    }
    for (const auto& call : calls) {
      call->invoke();
      call->releaseTarget();
    }
    std::vector<Registration> polled;
    {
      std::lock_guard lock(m_mutex);
      polled = m_sources;
    }
    for (const Registration& registration : polled) {
      auto* poll = zCastBorrowed<MRunLoopSourcePoll>(registration.source.get());
      if (!poll) continue;
      const int32_t events = poll->pollEvents(registration.mode);
      if (events) deliver(registration.source.get(), events);
    }
  }
  void turns(int count) {
    for (int i = 0; i < count; ++i) turn();
  }

  // Delivers events to the listener of a registered source, as a descriptor
  // watch would.
  void deliver(MRunLoopSource* source, int32_t events) {
    ZSmartPtr<ZRunLoopSourceListener> listener;
    {
      std::lock_guard lock(m_mutex);
      for (const Registration& registration : m_sources)
        if (registration.source.get() == source) listener = registration.listener;
    }
    if (!listener) return;
    listener->retainTarget();
    listener->invoke(source, events);
    listener->releaseTarget();
  }

  std::vector<Registration> registrations() {
    std::lock_guard lock(m_mutex);
    return m_sources;
  }
  size_t queuedCalls() {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
  }
  int addSourceCalls() const { return m_addSourceCalls; }

  ZClock* clock() override { return ZClock::monotonic(); }
  int32_t run(double) override {
    turn();
    return 0;
  }
  int32_t runUntilStopped() override { return 0; }
  void stop() override {}
  void perform(ZSelector* call) override {
    std::lock_guard lock(m_mutex);
    call->retainTarget();
    m_queue.push_back(ZSmartPtr<ZSelector>(call));
  }
  void performAfterDelay(ZSelector* call, double) override { perform(call); }
  void cancelPerforms(ZSelectorTarget target) override {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_queue, [&](const ZSmartPtr<ZSelector>& call) {
      if (!call->isTarget(target)) return false;
      call->releaseTarget();
      return true;
    });
  }
  int64_t sourceCount() override {
    std::lock_guard lock(m_mutex);
    return static_cast<int64_t>(m_sources.size());
  }
  int32_t addSource(MRunLoopSource* source, ZRunLoopSourceListener* listener, int32_t mode, const char* name) override {
    std::lock_guard lock(m_mutex);
    ++m_addSourceCalls;
    if (m_refuseWith) return m_refuseWith;
    listener->retainTarget();
    m_sources.push_back({ZSmartPtr<MRunLoopSource>(source), ZSmartPtr<ZRunLoopSourceListener>(listener), mode, name});
    return 0;
  }
  int32_t removeSource(MRunLoopSource* source, int32_t mode) override {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_sources, [&](const Registration& registration) {
      if (registration.source.get() != source || registration.mode != mode) return false;
      registration.listener->releaseTarget();
      return true;
    });
    return 0;
  }
  int64_t timerCount() override { return 0; }
  int64_t addTimer(ZRunLoopTimerListener*, bool, const char*, double) override { return -7; }
  void removeTimer(int64_t) override {}

 private:
  ScriptedRunLoop() = default;

  std::recursive_mutex m_mutex;
  std::vector<ZSmartPtr<ZSelector>> m_queue;
  std::vector<Registration> m_sources;
  int32_t m_refuseWith = 0;
  int m_addSourceCalls = 0;
};
