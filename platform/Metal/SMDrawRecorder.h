#pragma once
// The state an encoder's draws run with, and the recording of each draw into
// a pass as the pieces of that state set since the draw before it. Setting a
// piece to what it holds records nothing; pieces compare by their bits, so
// what a pass replays is exactly what was set.

#include <cstdint>

#include "platform/Metal/SMCommands.h"

class SMDrawRecorder {
 public:
  const SMDrawState& state() const { return m_state; }

  // Indexes must be in range; the encoder checks them.
  void setPipeline(MTLRenderPipelineState* pipeline);
  void setDepthStencil(MTLDepthStencilState* depthStencil);
  void setVertexBuffer(int64_t index, MTLBuffer* buffer, int64_t offset, int64_t length);
  void setFragmentBuffer(int64_t index, MTLBuffer* buffer, int64_t offset, int64_t length);
  void setTexture(int64_t index, MTLTexture* texture);
  void setSampler(int64_t index, MTLSamplerState* sampler);
  void setViewport(const MTLViewport& viewport);
  void setScissor(const MTLScissorRect& scissor);
  void setCullMode(MTLCullMode mode);
  void setWinding(MTLWinding winding);
  void setIndexBuffer(MTLBuffer* buffer);
  // Every piece of `state` that differs from the current one.
  void setState(const SMDrawState& state);

  // Appends the pieces set since the last draw to the pass's changes, then
  // the draw (its changesEnd filled in).
  void appendDraw(SMRenderPass& pass, SMDraw draw);

 private:
  // Bits of m_dirty besides the texture and sampler slots.
  static constexpr uint32_t kPipeline = 1u << 0, kDepthStencil = 1u << 1, kViewport = 1u << 2, kScissor = 1u << 3,
                            kFacing = 1u << 4, kIndexBuffer = 1u << 5, kTextureSlots = 1u << 8,
                            kSamplerSlots = 1u << 16;

  void setBuffer(SMBufferBinding& binding, uint64_t& dirty, int64_t index, MTLBuffer* buffer, int64_t offset,
                 int64_t length);

  SMDrawState m_state;
  ZSmartPtr<MTLBuffer> m_indexBuffer;
  // What changed since the last draw: buffer slots by index, the rest by the
  // bits above.
  uint64_t m_dirtyVertexBuffers = 0;
  uint64_t m_dirtyFragmentBuffers = 0;
  uint32_t m_dirty = 0;
};
