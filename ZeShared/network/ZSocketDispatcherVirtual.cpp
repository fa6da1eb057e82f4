#include "network/ZSocketDispatcherVirtual.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "foundation/ZLogger.h"
#include "foundation/ZSelector.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketVirtual.h"

namespace {

constexpr char kLogTag[] = "ZSocketDispatcherVirtual";
constexpr char kReaderName[] = "ZSocketDispatcherVirtualReader";
constexpr uint64_t kNotFound = UINT64_MAX;

uint16_t littleEndian16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

ZSocketHandleVirtual* handleAt(const ZMutableArray* channels, uint64_t index) {
  return static_cast<ZSocketHandleVirtual*>(channels->objectAtIndexNoRetain(index));
}

bool isDeadHere(int32_t state) { return state == kZSocketVirtualClosed || state == kZSocketVirtualFailed; }

}  // namespace

ZSmartPtr<ZSocketDispatcherVirtual> ZSocketDispatcherVirtual::create(ZInputStream* input, ZOutputStream* output) {
  ZSmartPtr<ZDestStreamingBuffer> buffer = ZDestStreamingBuffer::create(output, kOutputBufferSize);
  if (!buffer) return nullptr;
  ZSmartPtr<ZSocketDispatcherVirtual> dispatcher(new ZSocketDispatcherVirtual(input, buffer.get()));
  // Holds the dispatcher until close removes it.
  buffer->writeErrorListeners().addMethod(dispatcher.get(), &ZSocketDispatcherVirtual::outputFailed);
  return dispatcher;
}

ZSocketDispatcherVirtual::ZSocketDispatcherVirtual(ZInputStream* input, ZDestStreamingBuffer* output)
    : m_input(input),
      m_output(output),
      m_channels(ZMutableArray::create()),
      m_payload(ZMutableData::createWithCapacity(65536)) {}

void ZSocketDispatcherVirtual::start() {
  std::lock_guard lock(m_mutex);
  if (m_reader || m_closed) return;
  m_reader = ZThread::create(ZSelectorMethod<void()>::create(this, &ZSocketDispatcherVirtual::readerBody).get(),
                             kReaderName, true);
  m_reader->start();
}

ZSmartPtr<ZSocketVirtual> ZSocketDispatcherVirtual::createSocket() {
  std::lock_guard lock(m_mutex);
  if (m_closed) return nullptr;
  ZSmartPtr<ZSocketHandleVirtual> handle = ZSocketHandleVirtual::create();
  m_channels->addObject(handle.get());
  return ZSocketVirtual::create(this, handle.get());
}

void ZSocketDispatcherVirtual::close() {
  ZSmartPtr<ZThread> reader;
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return;
    m_closed = true;
    reader = m_reader;
  }
  // Our own cancel is no failure of the output to report.
  m_output->writeErrorListeners().removeTarget(this);
  m_input->cancel();
  m_output->cancel();
  if (reader) reader->cancel();
  failAll(kZResultCancelled);
}

bool ZSocketDispatcherVirtual::isClosed() const { return m_closed; }

int32_t ZSocketDispatcherVirtual::bindHandle(ZSocketHandleVirtual* handle, uint16_t port) {
  std::lock_guard lock(m_mutex);
  if (m_closed) return kZResultEndOfStream;
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    if (handleAt(m_channels.get(), index)->localNumber() == port) return kZResultAddressInUse;
  }
  handle->setLocalNumber(port);
  return 0;
}

int32_t ZSocketDispatcherVirtual::connectHandle(ZSocketHandleVirtual* handle, uint16_t port) {
  uint16_t channel;
  {
    std::lock_guard lock(m_mutex);
    if (handle->setState(kZSocketVirtualConnecting, 0) != 0) return kZResultFail;
    handle->setRemoteNumber(port);
    channel = ++m_channelCounter;
    handle->setLocalNumber(channel);
    handle->setWireChannel(channel);
  }
  const uint8_t payload[2] = {static_cast<uint8_t>(port), static_cast<uint8_t>(port >> 8)};
  // A failed write fails the channel through the output's listener.
  writeFrame(kZVirtualFrameOpen, channel, payload, sizeof payload);
  return kZResultInProgress;
}

int32_t ZSocketDispatcherVirtual::sendData(ZSocketHandleVirtual* handle, const void* bytes, uint64_t length,
                                           uint64_t* sent) {
  *sent = 0;
  if (m_closed) return kZResultEndOfStream;
  // Bytes on a channel that is not connected would reach whatever channel of
  // the peer has that number.
  switch (handle->state()) {
    case kZSocketVirtualConnected: break;
    case kZSocketVirtualFailed: return handle->resultCode();
    case kZSocketVirtualClosed: return kZResultEndOfStream;
    default: return kZResultNotConnected;
  }
  std::lock_guard frame(m_frameMutex);
  const int32_t room = m_output->waitForSpace(kReservedSpace, 0);
  if (room != 0) return room;
  const uint64_t count = std::min({length, m_output->freeSpace() - kReservedSpace, kMaximumData});
  if (count == 0) return kZResultInProgress;
  const uint8_t header[kHeaderSize] = {kZVirtualFrameData, static_cast<uint8_t>(handle->wireChannel()),
                                       static_cast<uint8_t>(handle->wireChannel() >> 8), static_cast<uint8_t>(count),
                                       static_cast<uint8_t>(count >> 8)};
  int32_t result = m_output->write(header, sizeof header);
  if (result == 0) result = m_output->write(bytes, count);
  if (result != 0) return result;
  *sent = count;
  return 0;
}

int32_t ZSocketDispatcherVirtual::acceptOn(ZSocketHandleVirtual* listening, ZSmartPtr<ZSocketHandleVirtual>* accepted) {
  uint16_t opener = 0;
  ZSmartPtr<ZSocketHandleVirtual> handle;
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return kZResultEndOfStream;
    if (!listening->takeOffer(&opener)) return kZResultFail;
    handle = ZSocketHandleVirtual::create();
    handle->setLocalNumber(listening->localNumber());
    handle->setRemoteNumber(opener);
    handle->setWireChannel(opener);
    handle->setState(kZSocketVirtualConnected, 0);
    m_channels->addObject(handle.get());
  }
  *accepted = handle;
  return writeFrame(kZVirtualFrameAccepted, opener, nullptr, 0);
}

void ZSocketDispatcherVirtual::releaseHandle(ZSocketHandleVirtual* handle) {
  ZTRawArray<uint16_t> refused(ZTRawArray<uint16_t>::kGrowable);
  bool sendClose = false;
  const uint16_t channel = handle->wireChannel();
  {
    std::lock_guard lock(m_mutex);
    switch (handle->state()) {
      case kZSocketVirtualConnected:
        sendClose = true;
        handle->setState(kZSocketVirtualClosed, 0);
        break;
      case kZSocketVirtualConnecting:
        // Kept, so that an acceptance still on its way is answered with a
        // close.
        handle->setState(kZSocketVirtualClosed, 0);
        break;
      case kZSocketVirtualFailed:
        // The peer may still hold its end open.
        sendClose = handle->wasConnected();
        break;
      case kZSocketVirtualListening:
        // Nobody will accept what waits: the openers hear so now.
        handle->takeAllOffers(&refused);
        handle->setState(kZSocketVirtualClosed, 0);
        [[fallthrough]];
      case kZSocketVirtualNew: {
        const uint64_t index = indexOfLocked(handle);
        if (index != kNotFound) m_channels->removeObjectAtIndex(index);
        break;
      }
      default: break;
    }
    handle->discardReceived();
  }
  if (sendClose) writeFrame(kZVirtualFrameClose, channel, nullptr, 0);
  for (uint64_t index = 0; index < refused.count(); ++index)
    writeFrame(kZVirtualFrameRefused, refused[index], nullptr, 0);
}

int32_t ZSocketDispatcherVirtual::waitForSpace(double seconds) {
  if (m_closed) return kZResultEndOfStream;
  return m_output->waitForSpace(kReservedSpace, seconds);
}

int32_t ZSocketDispatcherVirtual::writeFrame(uint8_t type, uint16_t channel, const void* payload, uint16_t length) {
  if (m_closed) return kZResultEndOfStream;
  std::lock_guard frame(m_frameMutex);
  const uint8_t header[kHeaderSize] = {type, static_cast<uint8_t>(channel), static_cast<uint8_t>(channel >> 8),
                                       static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  int32_t result = m_output->write(header, sizeof header);
  if (result == 0 && length > 0) result = m_output->write(payload, length);
  return result;
}

void ZSocketDispatcherVirtual::readerBody() {
  readFrames();
  zLog(kLogTag, this, 3, "reader ends");
}

void ZSocketDispatcherVirtual::readFrames() {
  uint8_t header[kHeaderSize];
  while (!m_closed && !m_reader->isCancelled()) {
    int32_t result = readHeader(header);
    if (m_closed) return;
    if (result < 0) {
      failAll(result);
      return;
    }
    const uint8_t type = header[0];
    const uint16_t channel = littleEndian16(header + 1);
    const uint16_t length = littleEndian16(header + 3);
    // Every payload is read, also of a type nobody knows, so the next header
    // is where the peer put it.
    if (length > 0) {
      m_payload->setLength(length);
      result = m_input->readFully(m_payload->mutableBytes(), length, nullptr);
      if (m_closed) return;
      if (result < 0) {
        failAll(result);
        return;
      }
    }
    result = handleFrame(type, channel, m_payload->mutableBytes(), length);
    if (result < 0) failAll(result);
    if (result != 0) return;
  }
}

int32_t ZSocketDispatcherVirtual::readHeader(uint8_t* header) {
  uint64_t have = 0;
  while (true) {
    uint64_t count = 0;
    const int32_t result = m_input->readFully(header + have, kHeaderSize - have, &count);
    if (result == 0) return 0;
    if (result != kZResultTimeout) return result;
    // A quiet carrier is no failure; the bytes that came stay.
    have += count;
    if (m_closed || m_reader->isCancelled()) return kZResultCancelled;
  }
}

int32_t ZSocketDispatcherVirtual::handleFrame(uint8_t type, uint16_t channel, const uint8_t* payload, uint64_t length) {
  std::optional<uint8_t> answer;
  switch (type) {
    case kZVirtualFrameOpen:
      if (length < 2) {
        zLog(kLogTag, this, 1, "open frame on channel %d without a port", channel);
        return kZResultFail;
      }
      answer = takeOpen(channel, littleEndian16(payload));
      break;
    case kZVirtualFrameAccepted:
    case kZVirtualFrameRefused: answer = takeConnectAnswer(channel, type == kZVirtualFrameAccepted); break;
    case kZVirtualFrameData: answer = takeData(channel, payload, length); break;
    case kZVirtualFrameClose: takeClose(channel); break;
    case kZVirtualFrameAbort: takeAbort(channel); break;
    default: takeUnknown(type, channel); break;
  }
  if (answer) writeFrame(*answer, channel, nullptr, 0);
  return 0;
}

std::optional<uint8_t> ZSocketDispatcherVirtual::takeOpen(uint16_t channel, uint16_t port) {
  std::lock_guard lock(m_mutex);
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
    if (handle->localNumber() == port && handle->offer(channel)) return std::nullopt;
  }
  return kZVirtualFrameRefused;
}

std::optional<uint8_t> ZSocketDispatcherVirtual::takeConnectAnswer(uint16_t channel, bool accepted) {
  std::lock_guard lock(m_mutex);
  bool found = false;
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
    if (handle->wireChannel() != channel || handle->state() != kZSocketVirtualConnecting) continue;
    found = true;
    if (accepted) {
      handle->setState(kZSocketVirtualConnected, 0);
    } else {
      handle->setState(kZSocketVirtualFailed, kZResultConnectionRefused);
    }
  }
  if (found) return std::nullopt;
  const DeadChannel dead = deadChannelLocked(channel);
  // A connect given up here: the peer's accepted end must not wait for bytes
  // that never come.
  if (accepted && dead.m_connectingClosed) return kZVirtualFrameClose;
  if (!dead.m_dead) return kZVirtualFrameAbort;
  return std::nullopt;
}

std::optional<uint8_t> ZSocketDispatcherVirtual::takeData(uint16_t channel, const uint8_t* payload, uint64_t length) {
  std::unique_lock lock(m_mutex);
  const ZSmartPtr<ZSocketHandleVirtual> target(findLocked(channel, kZSocketVirtualConnected));
  if (!target) {
    if (!deadChannelLocked(channel).m_dead) return kZVirtualFrameAbort;
    return std::nullopt;
  }
  if (length > kMaximumData) {
    zLog(kLogTag, this, 1, "data frame of %d bytes on channel %d", static_cast<int32_t>(length), channel);
    target->setState(kZSocketVirtualFailed, kZResultOverflow);
    return std::nullopt;
  }
  // Delivering may wait for the socket to take bytes out, which must not hold
  // up the other channels' sockets.
  lock.unlock();
  if (target->deliver(payload, length) == kZResultCancelled) {
    lock.lock();
    target->setState(kZSocketVirtualFailed, kZResultCancelled);
  }
  return std::nullopt;
}

void ZSocketDispatcherVirtual::takeClose(uint16_t channel) {
  std::lock_guard lock(m_mutex);
  ZSocketHandleVirtual* target = findLocked(channel, kZSocketVirtualConnected);
  if (target) {
    target->setState(kZSocketVirtualClosed, 0);
  } else {
    // Both ends are done with a channel closed or failed here: it goes.
    for (uint64_t index = 0; index < m_channels->count() && !target; ++index) {
      ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
      if (handle->wireChannel() == channel && handle->wasConnected() && isDeadHere(handle->state())) target = handle;
    }
  }
  if (target) m_channels->removeObjectAtIndex(indexOfLocked(target));
}

void ZSocketDispatcherVirtual::takeAbort(uint16_t channel) {
  std::lock_guard lock(m_mutex);
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
    const int32_t state = handle->state();
    if (handle->wireChannel() == channel && (state == kZSocketVirtualConnecting || state == kZSocketVirtualConnected))
      handle->setState(kZSocketVirtualFailed, kZResultFail);
  }
}

void ZSocketDispatcherVirtual::takeUnknown(uint8_t type, uint16_t channel) {
  zLog(kLogTag, this, 1, "frame of unknown type %d on channel %d", type, channel);
  std::lock_guard lock(m_mutex);
  ZSocketHandleVirtual* target = findLocked(channel, kZSocketVirtualConnected);
  if (target) target->setState(kZSocketVirtualFailed, kZResultFail);
}

ZSocketDispatcherVirtual::DeadChannel ZSocketDispatcherVirtual::deadChannelLocked(uint16_t channel) const {
  DeadChannel dead;
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
    if (handle->wireChannel() != channel) continue;
    const int32_t state = handle->state();
    if (state == kZSocketVirtualClosed && !handle->wasConnected()) dead.m_connectingClosed = true;
    if (isDeadHere(state) && (handle->wasConnected() || state == kZSocketVirtualClosed)) dead.m_dead = true;
  }
  return dead;
}

void ZSocketDispatcherVirtual::failAll(int32_t code) {
  std::lock_guard lock(m_mutex);
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
    if (handle->state() != kZSocketVirtualClosed) handle->setState(kZSocketVirtualFailed, code);
  }
}

void ZSocketDispatcherVirtual::outputFailed(ZDestStreamingBuffer*, int32_t code) {
  zLog(kLogTag, this, 2, "output failed %d", code);
  failAll(code);
}

ZSocketHandleVirtual* ZSocketDispatcherVirtual::findLocked(uint16_t channel, int32_t state) const {
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    ZSocketHandleVirtual* handle = handleAt(m_channels.get(), index);
    if (handle->wireChannel() == channel && (state < 0 || handle->state() == state)) return handle;
  }
  return nullptr;
}

uint64_t ZSocketDispatcherVirtual::indexOfLocked(const ZSocketHandleVirtual* handle) const {
  for (uint64_t index = 0; index < m_channels->count(); ++index) {
    if (handleAt(m_channels.get(), index) == handle) return index;
  }
  return kNotFound;
}
