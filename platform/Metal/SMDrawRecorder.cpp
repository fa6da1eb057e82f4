#include "platform/Metal/SMDrawRecorder.h"

#include <bit>
#include <cstring>

namespace {

static_assert(kMTLMaxBufferArguments <= 64 && kSMFragmentTextureSlots <= 8);

// Bitwise, so that a change between +0 and −0 (or of a NaN) is recorded too.
template <typename T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void SMDrawRecorder::setPipeline(MTLRenderPipelineState* pipeline) {
  if (m_state.pipeline == pipeline) return;
  m_state.pipeline.reset(pipeline);
  m_dirty |= kPipeline;
}

void SMDrawRecorder::setDepthStencil(MTLDepthStencilState* depthStencil) {
  if (m_state.depthStencil == depthStencil) return;
  m_state.depthStencil.reset(depthStencil);
  m_dirty |= kDepthStencil;
}

void SMDrawRecorder::setBuffer(SMBufferBinding& binding, uint64_t& dirty, int64_t index, MTLBuffer* buffer,
                               int64_t offset, int64_t length) {
  if (binding.buffer == buffer && binding.offset == offset && binding.length == length) return;
  if (binding.buffer != buffer) binding.buffer.reset(buffer);
  binding.offset = offset;
  binding.length = length;
  dirty |= uint64_t{1} << index;
}

void SMDrawRecorder::setVertexBuffer(int64_t index, MTLBuffer* buffer, int64_t offset, int64_t length) {
  setBuffer(m_state.vertexBuffers[static_cast<size_t>(index)], m_dirtyVertexBuffers, index, buffer, offset, length);
}

void SMDrawRecorder::setFragmentBuffer(int64_t index, MTLBuffer* buffer, int64_t offset, int64_t length) {
  setBuffer(m_state.fragmentBuffers[static_cast<size_t>(index)], m_dirtyFragmentBuffers, index, buffer, offset,
            length);
}

void SMDrawRecorder::setTexture(int64_t index, MTLTexture* texture) {
  ZSmartPtr<MTLTexture>& bound = m_state.textures[static_cast<size_t>(index)];
  if (bound == texture) return;
  bound.reset(texture);
  m_dirty |= kTextureSlots << index;
}

void SMDrawRecorder::setSampler(int64_t index, MTLSamplerState* sampler) {
  ZSmartPtr<MTLSamplerState>& bound = m_state.samplers[static_cast<size_t>(index)];
  if (bound == sampler) return;
  bound.reset(sampler);
  m_dirty |= kSamplerSlots << index;
}

void SMDrawRecorder::setViewport(const MTLViewport& viewport) {
  if (sameBits(m_state.viewport, viewport)) return;
  m_state.viewport = viewport;
  m_dirty |= kViewport;
}

void SMDrawRecorder::setScissor(const MTLScissorRect& scissor) {
  if (sameBits(m_state.scissor, scissor)) return;
  m_state.scissor = scissor;
  m_dirty |= kScissor;
}

void SMDrawRecorder::setCullMode(MTLCullMode mode) {
  if (m_state.cullMode == mode) return;
  m_state.cullMode = mode;
  m_dirty |= kFacing;
}

void SMDrawRecorder::setWinding(MTLWinding winding) {
  if (m_state.winding == winding) return;
  m_state.winding = winding;
  m_dirty |= kFacing;
}

void SMDrawRecorder::setIndexBuffer(MTLBuffer* buffer) {
  if (m_indexBuffer == buffer) return;
  m_indexBuffer.reset(buffer);
  m_dirty |= kIndexBuffer;
}

void SMDrawRecorder::setState(const SMDrawState& state) {
  setPipeline(state.pipeline.get());
  setDepthStencil(state.depthStencil.get());
  for (int64_t i = 0; i < kMTLMaxBufferArguments; ++i) {
    const SMBufferBinding& vertex = state.vertexBuffers[static_cast<size_t>(i)];
    const SMBufferBinding& fragment = state.fragmentBuffers[static_cast<size_t>(i)];
    setVertexBuffer(i, vertex.buffer.get(), vertex.offset, vertex.length);
    setFragmentBuffer(i, fragment.buffer.get(), fragment.offset, fragment.length);
  }
  for (int64_t i = 0; i < kSMFragmentTextureSlots; ++i) {
    setTexture(i, state.textures[static_cast<size_t>(i)].get());
    setSampler(i, state.samplers[static_cast<size_t>(i)].get());
  }
  setViewport(state.viewport);
  setScissor(state.scissor);
  setCullMode(state.cullMode);
  setWinding(state.winding);
}

void SMDrawRecorder::appendDraw(SMRenderPass& pass, SMDraw draw) {
  std::vector<SMStateChange>& changes = pass.changes;
  if (m_dirty != 0) {
    if (m_dirty & kPipeline) changes.emplace_back(m_state.pipeline);
    if (m_dirty & kDepthStencil) changes.emplace_back(m_state.depthStencil);
    for (int i = 0; i < kSMFragmentTextureSlots; ++i) {
      if (m_dirty & (kTextureSlots << i))
        changes.emplace_back(SMTextureChange{static_cast<uint8_t>(i), m_state.textures[static_cast<size_t>(i)]});
      if (m_dirty & (kSamplerSlots << i))
        changes.emplace_back(SMSamplerChange{static_cast<uint8_t>(i), m_state.samplers[static_cast<size_t>(i)]});
    }
    if (m_dirty & kViewport) changes.emplace_back(m_state.viewport);
    if (m_dirty & kScissor) changes.emplace_back(m_state.scissor);
    if (m_dirty & kFacing) changes.emplace_back(SMFacing{m_state.cullMode, m_state.winding});
    if (m_dirty & kIndexBuffer) changes.emplace_back(SMIndexBufferChange{m_indexBuffer});
    m_dirty = 0;
  }
  for (uint64_t dirty = m_dirtyVertexBuffers; dirty != 0; dirty &= dirty - 1) {
    const int index = std::countr_zero(dirty);
    changes.emplace_back(
        SMBufferChange{true, static_cast<uint8_t>(index), m_state.vertexBuffers[static_cast<size_t>(index)]});
  }
  for (uint64_t dirty = m_dirtyFragmentBuffers; dirty != 0; dirty &= dirty - 1) {
    const int index = std::countr_zero(dirty);
    changes.emplace_back(
        SMBufferChange{false, static_cast<uint8_t>(index), m_state.fragmentBuffers[static_cast<size_t>(index)]});
  }
  m_dirtyVertexBuffers = 0;
  m_dirtyFragmentBuffers = 0;
  draw.changesEnd = static_cast<uint32_t>(changes.size());
  pass.draws.push_back(draw);
}

void smRecordDraws(SMRenderPass& pass, const std::vector<SMDrawCommand>& draws) {
  pass.changes.clear();
  pass.draws.clear();
  SMDrawRecorder recorder;
  for (const SMDrawCommand& command : draws) {
    recorder.setState(command.state);
    if (command.indexed) recorder.setIndexBuffer(command.indexBuffer.get());
    recorder.appendDraw(pass, SMDraw{0, command.primitive, command.indexed, command.indexType, command.vertexStart,
                                     command.count, command.indexBufferOffset});
  }
}
