#include "network/ZIOStream.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocket.h"
#include "network/ZSocketStream.h"

namespace {

// Most bytes one read of a message asks for: the buffer grows as bytes
// arrive, not by what the peer announced.
constexpr uint64_t kReadStep = 65'536;
constexpr uint64_t kLengthFieldSize = 4;

template <class Handler, class... Args>
void invokeHeld(Handler* handler, Args... args) {
  if (!handler) return;
  handler->retainTarget();
  handler->invoke(args...);
  handler->releaseTarget();
}

}  // namespace

// --- ZIOStream.

ZSmartPtr<ZIOStream> ZIOStream::create(ZRunLoop* loop, ZSocket* socket, const char* name) {
  if (!socket) return nullptr;
  return createWithStreams(loop, ZSocketInputStream::create(socket).get(), ZSocketOutputStream::create(socket).get(),
                           name);
}

ZSmartPtr<ZIOStream> ZIOStream::createWithStreams(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output,
                                                  const char* name) {
  if (!loop || !input) return nullptr;
  return ZSmartPtr<ZIOStream>(new ZIOStream(loop, input, output, name));
}

ZIOStream::ZIOStream(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output, const char* name)
    : m_input(input),
      m_output(output),
      m_asyncWrite(zCastBorrowed<MOutputStreamAsyncWrite>(output)),
      m_name(name ? name : "ZIOStream"),
      m_loop(loop),
      m_readListener(ZRunLoopSourceListener::create(this, &ZIOStream::readReady)),
      m_writeDone(ZOutputStreamAsyncCompletion::create(this, &ZIOStream::writeDone)) {}

ZIOStream::~ZIOStream() { close(); }

void ZIOStream::readBytes(int64_t count, ZIOStreamReadHandler* handler, ZIOStreamReadHandler* chunkHandler) {
  std::lock_guard lock(m_mutex);
  // Asking for more while a read is outstanding keeps what it has read.
  const bool extending = m_wanted > 0 && m_handler;
  m_wanted = (extending ? m_wanted : 0) + std::max<int64_t>(count, 0);
  m_handler.reset(handler);
  m_chunkHandler.reset(chunkHandler);
  if (!m_buffer) m_buffer = ZMutableData::createWithCapacity(kBufferCapacity);
  if (!m_buffer) {
    m_pendingFailure = kZResultFail;
  } else if (!extending) {
    m_buffer->setLength(0);
  }
  // Nothing wanted completes at once; bytes already there are read on the
  // loop's thread, through a posted call rather than a registration.
  if (m_pendingFailure == 0 && m_wanted > 0 && m_input->waitForDataWithTimeout(0) != 0) {
    m_pendingFailure = registerReading();
    if (m_pendingFailure == 0) return;
  }
  unregisterReading();
  m_loop->perform(ZSelectorMethod<void()>::create(this, &ZIOStream::deferredRead).get());
}

void ZIOStream::deferredRead() {
  std::unique_lock lock(m_mutex);
  if (!m_handler) return;
  if (const int32_t failure = std::exchange(m_pendingFailure, 0); failure != 0) {
    unregisterReading();
    finishRead(lock, nullptr, failure);
    return;
  }
  readAvailable(lock);
}

void ZIOStream::readReady(MRunLoopSource* source, int32_t events) {
  std::unique_lock lock(m_mutex);
  if (!m_handler) {
    unregisterReading();
    return;
  }
  if (events & (kZRunLoopEventError | kZRunLoopEventEndOfStream)) {
    unregisterReading();
    finishRead(lock, nullptr, (events & kZRunLoopEventError) ? kZResultFail : kZResultEndOfStream);
    return;
  }
  if (events & kZRunLoopEventReadable) readAvailable(lock);
}

void ZIOStream::readAvailable(std::unique_lock<ZMutexInline>& lock) {
  while (m_wanted > 0) {
    const bool chunked = m_chunkHandler != nullptr;
    const uint64_t wanted = static_cast<uint64_t>(m_wanted);
    const uint64_t kept = chunked ? 0 : m_buffer->length();
    const uint64_t step = std::min(wanted, chunked ? kBufferCapacity : kReadStep);
    if (m_buffer->setLength(kept + step) != 0) {
      m_buffer->setLength(kept);
      unregisterReading();
      finishRead(lock, nullptr, kZResultFail);
      return;
    }
    uint64_t count = 0;
    int32_t result = m_input->read(m_buffer->mutableBytes() + kept, step, &count);
    if (result == 0 && count == 0) result = kZResultWouldBlock;
    if (result != 0) {
      m_buffer->setLength(kept);
      if (result == kZResultWouldBlock) {
        // Nothing more now: wait for readiness.
        result = registerReading();
        if (result == 0) return;
      }
      unregisterReading();
      finishRead(lock, nullptr, result);
      return;
    }
    m_buffer->setLength(kept + count);
    m_wanted -= static_cast<int64_t>(count);
    if (chunked) {
      const ZSmartPtr<ZIOStreamReadHandler> chunkHandler = m_chunkHandler;
      const ZSmartPtr<ZMutableData> buffer = m_buffer;
      lock.unlock();
      invokeHeld(chunkHandler.get(), this, buffer.get(), 0);
      lock.lock();
      // Closed by the chunk handler.
      if (!m_handler) return;
    }
  }
  unregisterReading();
  finishRead(lock, m_chunkHandler ? nullptr : m_buffer.get(), 0);
}

void ZIOStream::finishRead(std::unique_lock<ZMutexInline>& lock, ZMutableData* data, int32_t result) {
  const ZSmartPtr<ZIOStreamReadHandler> handler = std::move(m_handler);
  const ZSmartPtr<ZMutableData> held(data);
  m_chunkHandler = nullptr;
  m_wanted = 0;
  lock.unlock();
  // The handler may start the next read, or drop the stream.
  invokeHeld(handler.get(), this, held.get(), result);
}

int32_t ZIOStream::registerReading() {
  if (m_readSource) return 0;
  ZSmartPtr<MRunLoopSource> source = m_input->runLoopSource();
  // A stream without a source of its own is asked on every turn.
  if (!source) source.reset(static_cast<MRunLoopSourcePoll*>(m_input.get()));
  const int32_t result = m_loop->addSource(source.get(), m_readListener.get(), kZRunLoopModeRead, m_name);
  if (result == 0) m_readSource = std::move(source);
  return result;
}

void ZIOStream::unregisterReading() {
  if (!m_readSource) return;
  m_loop->removeSource(m_readSource.get(), kZRunLoopModeRead);
  m_readSource = nullptr;
}

int32_t ZIOStream::writeBytes(const void* bytes, uint64_t length, ZIOStreamWriteCompletion* completion) {
  std::lock_guard lock(m_mutex);
  if (!m_asyncWrite) return kZResultNotImplemented;
  m_writeCompletion.reset(completion);
  m_writePending = true;
  const int32_t result = m_asyncWrite->writeAsync(m_loop.get(), bytes, length, m_writeDone.get());
  if (result != 0) {
    m_writePending = false;
    m_writeCompletion = nullptr;
  }
  return result;
}

void ZIOStream::writeDone(ZOutputStream* stream, int32_t result) {
  ZSmartPtr<ZIOStreamWriteCompletion> completion;
  {
    std::lock_guard lock(m_mutex);
    m_writePending = false;
    completion = std::move(m_writeCompletion);
  }
  invokeHeld(completion.get(), this, result);
}

void ZIOStream::close() {
  // Let go of after the mutex: bound arguments may be anything.
  ZSmartPtr<ZIOStreamReadHandler> handler;
  ZSmartPtr<ZIOStreamReadHandler> chunkHandler;
  ZSmartPtr<ZIOStreamWriteCompletion> completion;
  std::lock_guard lock(m_mutex);
  unregisterReading();
  if (m_writePending && m_asyncWrite) m_asyncWrite->cancelAsyncWrite();
  m_writePending = false;
  handler = std::move(m_handler);
  chunkHandler = std::move(m_chunkHandler);
  completion = std::move(m_writeCompletion);
  m_wanted = 0;
  m_pendingFailure = 0;
}

ZSmartPtr<ZSocket> ZIOStream::socket() {
  MStreamSocketInfo* info = zCastBorrowed<MStreamSocketInfo>(m_input.get());
  return info ? info->socket() : nullptr;
}

// --- ZIOPlistStream.

ZSmartPtr<ZIOPlistStream> ZIOPlistStream::create(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output,
                                                 const char* name) {
  ZSmartPtr<ZIOStream> stream = ZIOStream::createWithStreams(loop, input, output, name);
  if (!stream) return nullptr;
  return ZSmartPtr<ZIOPlistStream>(new ZIOPlistStream(loop, stream.get()));
}

ZIOPlistStream::ZIOPlistStream(ZRunLoop* loop, ZIOStream* stream)
    : m_loop(loop),
      m_stream(stream),
      m_lengthRead(ZIOStreamReadHandler::create(this, &ZIOPlistStream::lengthRead)),
      m_bodyRead(ZIOStreamReadHandler::create(this, &ZIOPlistStream::bodyRead)),
      m_writeDone(ZIOStreamWriteCompletion::create(this, &ZIOPlistStream::writeDone)) {}

ZIOPlistStream::~ZIOPlistStream() { m_stream->close(); }

int64_t ZIOPlistStream::maximumMessageLength() const {
  std::lock_guard lock(m_mutex);
  return m_maximumLength;
}

void ZIOPlistStream::setMaximumMessageLength(int64_t length) {
  std::lock_guard lock(m_mutex);
  m_maximumLength = std::max<int64_t>(length, 0);
}

void ZIOPlistStream::setMessageHandler(ZIOPlistMessageHandler* handler) {
  {
    std::lock_guard lock(m_mutex);
    m_handler.reset(handler);
  }
  m_stream->readBytes(kLengthFieldSize, m_lengthRead.get(), nullptr);
}

void ZIOPlistStream::lengthRead(ZIOStream* stream, ZMutableData* data, int32_t result) {
  if (result != 0) {
    m_stream->close();
    deliver(nullptr, result);
    return;
  }
  const uint8_t* bytes = data->bytes();
  const uint32_t length =
      uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  const int64_t maximum = maximumMessageLength();
  if (maximum > 0 && length > maximum) {
    m_stream->close();
    deliver(nullptr, kZResultFail);
    return;
  }
  m_stream->readBytes(length, m_bodyRead.get(), nullptr);
}

void ZIOPlistStream::bodyRead(ZIOStream* stream, ZMutableData* data, int32_t result) {
  if (result != 0) {
    deliver(nullptr, result);
    return;
  }
  const ZSmartPtr<ZObject> object = ZPropertyList::readBinaryData(data);
  deliver(object.get(), object ? 0 : kZResultFail);
}

void ZIOPlistStream::deliver(ZObject* object, int32_t result) {
  ZSmartPtr<ZIOPlistMessageHandler> handler;
  {
    std::lock_guard lock(m_mutex);
    handler = std::move(m_handler);
  }
  invokeHeld(handler.get(), this, object, result);
}

void ZIOPlistStream::sendMessage(ZObject* object, ZIOPlistSendCompletion* completion) {
  ZSmartPtr<ZMutableData> message = ZMutableData::createWithLength(kLengthFieldSize);
  if (!message || (object && ZPropertyListWriter::writeToData(object, message.get()) != 0) ||
      message->length() - kLengthFieldSize > UINT32_MAX) {
    sendFailed(completion, kZResultFail);
    return;
  }
  const uint64_t length = message->length() - kLengthFieldSize;
  uint8_t* bytes = message->mutableBytes();
  for (uint64_t index = 0; index < kLengthFieldSize; ++index)
    bytes[index] = static_cast<uint8_t>(length >> (8 * index));
  {
    std::lock_guard lock(m_mutex);
    m_completion.reset(completion);
  }
  const int32_t result = m_stream->writeBytes(message->bytes(), message->length(), m_writeDone.get());
  if (result == 0) return;
  {
    std::lock_guard lock(m_mutex);
    m_completion = nullptr;
  }
  sendFailed(completion, result);
}

void ZIOPlistStream::sendFailed(ZIOPlistSendCompletion* completion, int32_t result) {
  if (!completion) return;
  m_loop->perform(ZSelectorMethod<void()>::create(this, &ZIOPlistStream::completeSend, completion, result).get());
}

void ZIOPlistStream::completeSend(ZIOPlistSendCompletion* completion, int32_t result) {
  invokeHeld(completion, this, result);
}

void ZIOPlistStream::writeDone(ZIOStream* stream, int32_t result) {
  ZSmartPtr<ZIOPlistSendCompletion> completion;
  {
    std::lock_guard lock(m_mutex);
    completion = std::move(m_completion);
  }
  invokeHeld(completion.get(), this, result);
}

void ZIOPlistStream::close() {
  m_stream->close();
  ZSmartPtr<ZIOPlistMessageHandler> handler;
  ZSmartPtr<ZIOPlistSendCompletion> completion;
  std::lock_guard lock(m_mutex);
  handler = std::move(m_handler);
  completion = std::move(m_completion);
}

ZSmartPtr<ZSocket> ZIOPlistStream::socket() { return m_stream->socket(); }
