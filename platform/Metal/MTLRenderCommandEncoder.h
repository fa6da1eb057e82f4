#pragma once
// Records the draws of one render pass. State set on the encoder holds for the
// draws after it; each draw records what was set since the draw before it
// (SMDrawRecorder), and the bytes of setVertexBytes / setFragmentBytes are
// copied at once, into the pass's uniform chunks. A new encoder's viewport
// and scissor cover its whole target.

#include <cstdint>

#include "foundation/ZObject.h"
#include "platform/Metal/SMCommandStore.h"
#include "platform/Metal/SMCommands.h"
#include "platform/Metal/SMDrawRecorder.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLDepthStencilState;
class MTLRenderPipelineState;
class MTLSamplerState;
class MTLTexture;
struct MTLRenderPassDescriptor;

class MTLRenderCommandEncoder : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLRenderCommandEncoder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLRenderCommandEncoder, ZObject>(this, name); }

  MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer, const MTLRenderPassDescriptor& descriptor);
  // Ends the encoding when it is still open, so the pass is not lost.
  ~MTLRenderCommandEncoder() override;

  void setRenderPipelineState(MTLRenderPipelineState* state);
  // Null (the default): compare Always, no depth write.
  void setDepthStencilState(MTLDepthStencilState* state);
  // Copies the bytes into the pass's uniform chunk and binds that copy, of
  // exactly `length` bytes, at the index; more than kSMUniformBlockBytes
  // bytes, or an index out of range, is refused (logged).
  void setVertexBytes(const void* bytes, int64_t length, int64_t index);
  void setFragmentBytes(const void* bytes, int64_t length, int64_t index);
  void setVertexBuffer(MTLBuffer* buffer, int64_t offset, int64_t index);
  void setFragmentTexture(MTLTexture* texture, int64_t index);
  void setFragmentSamplerState(MTLSamplerState* sampler, int64_t index);
  void setViewport(const MTLViewport& viewport);
  void setScissorRect(const MTLScissorRect& rect);
  void setCullMode(MTLCullMode mode);
  void setFrontFacingWinding(MTLWinding winding);

  // A draw without a pipeline state, or whose vertices or indices lie outside
  // their buffers, is dropped when it runs (logged once per pass).
  void drawPrimitives(MTLPrimitiveType type, int64_t vertexStart, int64_t vertexCount);
  void drawIndexedPrimitives(MTLPrimitiveType type, int64_t indexCount, MTLIndexType indexType, MTLBuffer* indexBuffer,
                             int64_t indexBufferOffset);
  // Hands the pass to the command buffer; later calls on the encoder do
  // nothing.
  void endEncoding();

  // The current state, for tests of code that drives the encoder.
  const SMDrawState& state() const { return m_recorder.state(); }
  bool hasEnded() const { return m_ended; }
  const MTLRenderPassDescriptor& passDescriptor() const { return m_pass.descriptor; }

 private:
  // Where a copy of the bytes lies: the chunk and the offset in it; null
  // when they are refused or memory is short (logged).
  MTLBuffer* copyBytes(const char* call, const void* bytes, int64_t length, int64_t index, int64_t& offset);
  void appendDraw(const SMDraw& draw);

  // Held while recording, so a buffer dropped by its caller still takes the
  // pass; let go when the encoding ends.
  ZSmartPtr<MTLCommandBuffer> m_commandBuffer;
  ZSmartPtr<SMCommandStore> m_store;
  SMRenderPass m_pass;
  // Bytes of the pass's last uniform chunk in use.
  int64_t m_chunkUsed = 0;
  SMDrawRecorder m_recorder;
  bool m_ended = false;
};
