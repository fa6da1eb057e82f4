#pragma once
// Records copies between textures and buffers.

#include <cstdint>

#include "foundation/ZObject.h"
#include "platform/Metal/MTLTypes.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLTexture;

class MTLBlitCommandEncoder : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLBlitCommandEncoder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLBlitCommandEncoder, ZObject>(this, name); }

  explicit MTLBlitCommandEncoder(MTLCommandBuffer* commandBuffer);
  // Ends the encoding when it is still open.
  ~MTLBlitCommandEncoder() override;

  // Copies a region of slice 0, level 0 into the buffer, rows bytesPerRow
  // apart. A region outside the texture or a buffer too small for it copies
  // nothing (logged) when the command buffer runs; another slice or level is
  // refused at once (logged). Each copy joins the buffer as it is recorded.
  void copyFromTexture(MTLTexture* source, int64_t sourceSlice, int64_t sourceLevel, MTLOrigin sourceOrigin,
                       MTLSize sourceSize, MTLBuffer* destination, int64_t destinationOffset,
                       int64_t destinationBytesPerRow, int64_t destinationBytesPerImage);
  void endEncoding();

 private:
  // Held while recording; let go when the encoding ends.
  ZSmartPtr<MTLCommandBuffer> m_commandBuffer;
  bool m_ended = false;
};
