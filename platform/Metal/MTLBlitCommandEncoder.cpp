#include "platform/Metal/MTLBlitCommandEncoder.h"

#include "foundation/ZLogger.h"
#include "platform/Metal/MTLCommandBuffer.h"
#include "platform/Metal/SMBlit.h"

namespace {

constexpr char kLogTag[] = "Metal";

// Why the copy cannot run, or null when it can.
const char* copyFault(const SMBlitCopy& copy) {
  const MTLTexture* source = copy.source.get();
  const MTLBuffer* destination = copy.destination.get();
  if (!source || !destination) return "no source texture or no destination buffer";
  const MTLSize& s = copy.sourceSize;
  if (!source->canCopyRegion({copy.sourceOrigin, s}, 0, copy.destinationBytesPerRow))
    return "region outside the source texture, or bytes per row shorter than a row of it";
  const int64_t rowBytes = s.width * mtlBytesPerPixel(source->pixelFormat());
  if (copy.destinationOffset < 0 || copy.destinationOffset > destination->length())
    return "destination offset outside the buffer";
  if (rowBytes == 0 || s.height == 0) return nullptr;
  // The last row ends at offset + (height - 1) × stride + rowBytes; compared
  // by division so that no product can overflow.
  const int64_t room = destination->length() - copy.destinationOffset;
  if (rowBytes > room || (s.height - 1) > (room - rowBytes) / copy.destinationBytesPerRow)
    return "rows do not fit the destination buffer";
  return nullptr;
}

}  // namespace

bool smExecuteBlitCopy(const SMBlitCopy& copy) {
  if (const char* fault = copyFault(copy)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "Blit copy from texture to buffer refused: %s", fault);
    return false;
  }
  copy.source->getBytes(copy.destination->contents() + copy.destinationOffset, copy.destinationBytesPerRow,
                        {copy.sourceOrigin, copy.sourceSize}, 0);
  return true;
}

MTLBlitCommandEncoder::MTLBlitCommandEncoder(MTLCommandBuffer* commandBuffer) : m_commandBuffer(commandBuffer) {}

MTLBlitCommandEncoder::~MTLBlitCommandEncoder() { endEncoding(); }

void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, int64_t sourceSlice, int64_t sourceLevel,
                                            MTLOrigin sourceOrigin, MTLSize sourceSize, MTLBuffer* destination,
                                            int64_t destinationOffset, int64_t destinationBytesPerRow,
                                            int64_t destinationBytesPerImage) {
  if (m_ended || !m_commandBuffer) return;
  if (sourceSlice != 0 || sourceLevel != 0) {
    zLog(kLogTag, nullptr, kZLogLevelError, "Blit copy refused: slice %lld, level %lld (textures have one of each)",
         static_cast<long long>(sourceSlice), static_cast<long long>(sourceLevel));
    return;
  }
  SMBlitCopy copy;
  copy.source.reset(source);
  copy.sourceOrigin = sourceOrigin;
  copy.sourceSize = sourceSize;
  copy.destination.reset(destination);
  copy.destinationOffset = destinationOffset;
  copy.destinationBytesPerRow = destinationBytesPerRow;
  copy.destinationBytesPerImage = destinationBytesPerImage;
  m_commandBuffer->appendCommand(std::move(copy));
}

void MTLBlitCommandEncoder::endEncoding() {
  if (m_ended) return;
  m_ended = true;
  if (ZSmartPtr<MTLCommandBuffer> buffer = std::move(m_commandBuffer)) buffer->encoderEnded();
}
