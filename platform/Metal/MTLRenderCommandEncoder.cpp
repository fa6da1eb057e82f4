#include "platform/Metal/MTLRenderCommandEncoder.h"

#include "foundation/ZLogger.h"
#include "platform/Metal/MTLCommandBuffer.h"

namespace {

constexpr char kLogTag[] = "Metal";

// The texture that sets the size of the pass: colour, else depth, else stencil.
const MTLTexture* passTarget(const MTLRenderPassDescriptor& descriptor) {
  if (descriptor.colorAttachment0.texture) return descriptor.colorAttachment0.texture.get();
  if (descriptor.depthAttachment.texture) return descriptor.depthAttachment.texture.get();
  return descriptor.stencilAttachment.texture.get();
}

bool bufferIndexFits(int64_t index) { return index >= 0 && index < kMTLMaxBufferArguments; }
bool textureIndexFits(int64_t index) { return index >= 0 && index < kSMFragmentTextureSlots; }

// The bytes go into a buffer of their own, so the caller may reuse its memory
// at once.
ZSmartPtr<MTLBuffer> uniformCopy(const char* call, const void* bytes, int64_t length, int64_t index) {
  if (!bytes || length < 1 || length > kSMUniformBlockBytes || !bufferIndexFits(index)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "%s refused: %lld bytes at index %lld", call,
         static_cast<long long>(length), static_cast<long long>(index));
    return nullptr;
  }
  return MTLBuffer::create(bytes, length);
}

// A draw with a snapshot of the encoder's state.
SMDrawCommand drawCommand(const SMDrawState& state, MTLPrimitiveType type, int64_t count) {
  SMDrawCommand draw;
  draw.state = state;
  draw.primitive = type;
  draw.count = count;
  return draw;
}

}  // namespace

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer,
                                                 const MTLRenderPassDescriptor& descriptor)
    : m_commandBuffer(commandBuffer) {
  m_pass.descriptor = descriptor;
  if (const MTLTexture* target = passTarget(descriptor)) {
    m_state.viewport = {0, 0, static_cast<double>(target->width()), static_cast<double>(target->height()), 0, 1};
    m_state.scissor = {0, 0, static_cast<uint64_t>(target->width()), static_cast<uint64_t>(target->height())};
  }
}

MTLRenderCommandEncoder::~MTLRenderCommandEncoder() { endEncoding(); }

void MTLRenderCommandEncoder::setRenderPipelineState(MTLRenderPipelineState* state) {
  if (!m_ended) m_state.pipeline.reset(state);
}

void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state) {
  if (!m_ended) m_state.depthStencil.reset(state);
}

void MTLRenderCommandEncoder::setVertexBytes(const void* bytes, int64_t length, int64_t index) {
  if (m_ended) return;
  if (ZSmartPtr<MTLBuffer> copy = uniformCopy("setVertexBytes", bytes, length, index))
    m_state.vertexBuffers[static_cast<size_t>(index)] = {std::move(copy), 0};
}

void MTLRenderCommandEncoder::setFragmentBytes(const void* bytes, int64_t length, int64_t index) {
  if (m_ended) return;
  if (ZSmartPtr<MTLBuffer> copy = uniformCopy("setFragmentBytes", bytes, length, index))
    m_state.fragmentBuffers[static_cast<size_t>(index)] = {std::move(copy), 0};
}

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, int64_t offset, int64_t index) {
  if (m_ended) return;
  if (!bufferIndexFits(index) || offset < 0) {
    zLog(kLogTag, nullptr, kZLogLevelError, "setVertexBuffer refused: offset %lld at index %lld",
         static_cast<long long>(offset), static_cast<long long>(index));
    return;
  }
  m_state.vertexBuffers[static_cast<size_t>(index)] = {ZSmartPtr<MTLBuffer>(buffer), offset};
}

void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, int64_t index) {
  if (m_ended) return;
  if (!textureIndexFits(index)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "setFragmentTexture refused: index %lld", static_cast<long long>(index));
    return;
  }
  m_state.textures[static_cast<size_t>(index)].reset(texture);
}

void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, int64_t index) {
  if (m_ended) return;
  if (!textureIndexFits(index)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "setFragmentSamplerState refused: index %lld",
         static_cast<long long>(index));
    return;
  }
  m_state.samplers[static_cast<size_t>(index)].reset(sampler);
}

void MTLRenderCommandEncoder::setViewport(const MTLViewport& viewport) {
  if (!m_ended) m_state.viewport = viewport;
}

void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& rect) {
  if (!m_ended) m_state.scissor = rect;
}

void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode) {
  if (!m_ended) m_state.cullMode = mode;
}

void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding) {
  if (!m_ended) m_state.winding = winding;
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, int64_t vertexStart, int64_t vertexCount) {
  if (m_ended) return;
  SMDrawCommand draw = drawCommand(m_state, type, vertexCount);
  draw.vertexStart = vertexStart;
  m_pass.draws.push_back(std::move(draw));
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, int64_t indexCount, MTLIndexType indexType,
                                                    MTLBuffer* indexBuffer, int64_t indexBufferOffset) {
  if (m_ended) return;
  SMDrawCommand draw = drawCommand(m_state, type, indexCount);
  draw.indexed = true;
  draw.indexBuffer.reset(indexBuffer);
  draw.indexBufferOffset = indexBufferOffset;
  draw.indexType = indexType;
  m_pass.draws.push_back(std::move(draw));
}

void MTLRenderCommandEncoder::endEncoding() {
  if (m_ended) return;
  m_ended = true;
  // The descriptor stays readable through passDescriptor().
  SMRenderPass pass;
  pass.descriptor = m_pass.descriptor;
  pass.draws = std::move(m_pass.draws);
  m_pass.draws.clear();
  ZSmartPtr<MTLCommandBuffer> buffer = std::move(m_commandBuffer);
  if (!buffer) return;
  buffer->appendCommand(std::move(pass));
  buffer->encoderEnded();
}
