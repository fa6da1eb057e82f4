#include "foundation/ZInputStreamAsyncReader.h"

#include <mutex>

#include "foundation/ZResultCodes.h"

ZSmartPtr<ZInputStreamAsyncReader> ZInputStreamAsyncReader::create() {
  return ZSmartPtr<ZInputStreamAsyncReader>(new ZInputStreamAsyncReader());
}

ZInputStreamAsyncReader::~ZInputStreamAsyncReader() = default;

int32_t ZInputStreamAsyncReader::start(ZInputStream* stream, ZRunLoop* runLoop, void* buffer, uint64_t size,
                                       uint64_t* count, ZInputStreamReadCompletion* completion) {
  if (!stream || !runLoop || !completion) return kZResultInvalidArguments;
  {
    std::lock_guard lock(m_mutex);
    disarm();
    m_stream.reset(stream);
    m_runLoop.reset(runLoop);
    m_completion.reset(completion);
    m_buffer = buffer;
    m_size = size;
    m_count = count;
  }
  const int32_t ready = stream->waitForDataWithTimeout(0);

  ZSmartPtr<ZInputStreamReadCompletion> failed;
  int32_t result = 0;
  {
    std::lock_guard lock(m_mutex);
    // Stopped, or started again, while the stream was asked.
    if (m_completion.get() != completion) return 0;
    if (ready != kZResultWouldBlock) {
      // The read itself happens on the loop's thread, like every completion.
      ZSmartPtr<ZSelector> call = ZSelectorMethod<void()>::create(this, &ZInputStreamAsyncReader::tryRead);
      runLoop->perform(call.get());
      return 0;
    }
    result = arm();
    if (result < 0) failed = finish();
  }
  // A source the loop refused ends the read; its completion still runs on the
  // loop's thread.
  if (failed) runLoop->perform(failed->bind(result).get());
  return 0;
}

void ZInputStreamAsyncReader::stop() {
  std::lock_guard lock(m_mutex);
  disarm();
  m_completion = nullptr;
  m_stream = nullptr;
}

void ZInputStreamAsyncReader::handleEvent(MRunLoopSource* source, int32_t events) {
  // Removing the registration may drop the loop's hold on this reader.
  ZSmartPtr<ZInputStreamAsyncReader> self(this);
  ZSmartPtr<ZInputStreamReadCompletion> completion;
  {
    std::lock_guard lock(m_mutex);
    // An event already on its way when the registration was removed.
    if (!m_armedSource || source != m_armedSource.get()) return;
    if (events & kZRunLoopEventError) completion = finish();
  }
  if (completion) {
    completion->invoke(kZResultFail);
    return;
  }
  // An end reported by the source is read too: bytes that came before it are
  // delivered first, and the end itself follows on the next read.
  readNow(events & kZRunLoopEventEndOfStream);
}

void ZInputStreamAsyncReader::tryRead() {
  ZSmartPtr<ZInputStreamAsyncReader> self(this);
  readNow(false);
}

void ZInputStreamAsyncReader::readNow(bool sourceEnded) {
  ZSmartPtr<ZInputStreamReadCompletion> completion;
  int32_t result = 0;
  {
    std::lock_guard lock(m_mutex);
    if (!m_completion) return;
    uint64_t count = 0;
    result = m_stream->read(m_buffer, m_size, &count);
    if (m_count) *m_count = count;
    if (result == kZResultWouldBlock) {
      // Nothing left to read behind a source that reported the end.
      if (sourceEnded) {
        result = kZResultEndOfStream;
      } else {
        result = arm();
        if (result == 0) return;
      }
    }
    completion = finish();
  }
  completion->invoke(result);
}

int32_t ZInputStreamAsyncReader::arm() {
  if (m_armedSource) return 0;
  ZSmartPtr<MRunLoopSource> source = m_stream->runLoopSource();
  // A stream without a source of its own is polled through its readiness.
  if (!source) source.reset(static_cast<MRunLoopSourcePoll*>(m_stream.get()));
  if (!m_handler) m_handler = ZRunLoopSourceListener::create(this, &ZInputStreamAsyncReader::handleEvent);
  const int32_t result = m_runLoop->addSource(source.get(), m_handler.get(), kZRunLoopModeRead, m_stream->className());
  if (result < 0) return result;
  m_armedSource = std::move(source);
  return 0;
}

void ZInputStreamAsyncReader::disarm() {
  if (!m_runLoop) return;
  if (m_armedSource) {
    m_runLoop->removeSource(m_armedSource.get(), kZRunLoopModeRead);
    m_armedSource = nullptr;
  }
  m_runLoop->cancelPerforms(this);
}

ZSmartPtr<ZInputStreamReadCompletion> ZInputStreamAsyncReader::finish() {
  disarm();
  m_stream = nullptr;
  return std::move(m_completion);
}
