#include "app/vnc/RFBDecoderRaw.h"

#include <algorithm>

#include "app/vnc/RFBNetworkSource.h"

namespace {

// Bytes received under one hold of the frame buffer's lock, so that the
// renderer waits for at most this much of a copy, never for the network.
constexpr uint64_t kBytesPerHold = uint64_t{1} << 20;

}  // namespace

int32_t RFBDecoderRaw::decodePixels(uint32_t bytesPerPixel, const ZIntRect& rect) {
  if (rect.width < 0 || rect.height < 0 || static_cast<uint64_t>(rect.width) > kMaxPayloadBytes ||
      static_cast<uint64_t>(rect.height) > kMaxPayloadBytes) {
    return kMalformed;
  }
  const uint64_t rowBytes = static_cast<uint64_t>(rect.width) * bytesPerPixel;
  const uint64_t bytes = rowBytes * static_cast<uint64_t>(rect.height);
  if (bytes <= kMaxPayloadBytes && bytes >= kInPlaceBytes && rowBytes >= kInPlaceRowBytes) {
    bool inPlace = false;
    const int32_t result = receiveInPlace(bytesPerPixel, rect, &inPlace);
    if (inPlace) {
      if (result == 0) countPainted(0, rect);
      return result;
    }
  }
  const int32_t result =
      readBlock(static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(rect.height), bytesPerPixel);
  if (result != 0) return result;
  putPixels(bytesPerPixel, m_source->inputBuffer(), rect);
  countPainted(0, rect);
  return 0;
}

int32_t RFBDecoderRaw::receiveInPlace(uint32_t bytesPerPixel, const ZIntRect& rect, bool* inPlace) {
  const uint64_t rowBytes = static_cast<uint64_t>(rect.width) * bytesPerPixel;
  const auto rows = static_cast<uint64_t>(rect.height);
  uint64_t row = 0, offset = 0;  // the next byte's row, and its place in it
  *inPlace = true;
  while (row < rows) {
    int32_t result = 0;
    bool waiting = false;
    {
      RFBFramebuffer::Lock lock(*m_frameBuffer);
      int64_t stride = 0;
      uint8_t* first = m_frameBuffer->pixelsInPlace(bytesPerPixel, rect, &stride);
      if (!first && row == 0 && offset == 0) {
        *inPlace = false;
        return 0;
      }
      // The bitmap changes only on this thread, between rectangles; were it
      // replaced anyway, the rest of the payload is read and dropped so that
      // the stream stays in step.
      if (!first) return m_source->skip((rows - row) * rowBytes - offset);
      // Rows that follow each other in memory take one read.
      const bool contiguous = static_cast<uint64_t>(stride) == rowBytes;
      uint64_t held = 0;
      while (row < rows && held < kBytesPerHold) {
        uint8_t* at = first + row * static_cast<uint64_t>(stride);
        uint64_t got = 0;
        if (contiguous) {
          result = m_source->readAvailable(at + offset, (rows - row) * rowBytes - offset, &got);
        } else {
          // Rows apart come several a read where the transport allows.
          const uint64_t room = std::max<uint64_t>(1, (kBytesPerHold - held) / rowBytes);
          result = m_source->readAvailableRows(at, offset, stride, rowBytes, std::min(rows - row, room), &got);
        }
        if (result < 0) break;
        if (got == 0) {
          waiting = true;
          break;
        }
        held += got;
        offset += got;
        row += offset / rowBytes;
        offset %= rowBytes;
        // The transport gave all it had: another read now would find
        // nothing, so the wait comes at once.
        if (m_source->lastReadDrained()) {
          waiting = row < rows;
          break;
        }
      }
    }
    if (result < 0) return result;
    // Waited for with the lock released, until a good part of what is still
    // to come is there: one wake-up for it, not one per segment.
    if (waiting && (result = m_source->waitForBytes((rows - row) * rowBytes - offset)) < 0) return result;
  }
  return 0;
}
