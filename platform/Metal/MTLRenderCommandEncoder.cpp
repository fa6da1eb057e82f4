#include "platform/Metal/MTLRenderCommandEncoder.h"

#include <cstring>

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

// Copies in a chunk start on this boundary, which suits any shader's reads.
constexpr int64_t kUniformAlignment = 16;

}  // namespace

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer,
                                                 const MTLRenderPassDescriptor& descriptor)
    : m_commandBuffer(commandBuffer), m_store(commandBuffer->commandStore()) {
  m_pass.descriptor = descriptor;
  if (const MTLTexture* target = passTarget(descriptor)) {
    m_recorder.setViewport(
        {0, 0, static_cast<double>(target->width()), static_cast<double>(target->height()), 0, 1});
    m_recorder.setScissor({0, 0, static_cast<uint64_t>(target->width()), static_cast<uint64_t>(target->height())});
  }
}

MTLRenderCommandEncoder::~MTLRenderCommandEncoder() { endEncoding(); }

void MTLRenderCommandEncoder::setRenderPipelineState(MTLRenderPipelineState* state) {
  if (!m_ended) m_recorder.setPipeline(state);
}

void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state) {
  if (!m_ended) m_recorder.setDepthStencil(state);
}

MTLBuffer* MTLRenderCommandEncoder::copyBytes(const char* call, const void* bytes, int64_t length, int64_t index,
                                              int64_t& offset) {
  if (!bytes || length < 1 || length > kSMUniformBlockBytes || !bufferIndexFits(index)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "%s refused: %lld bytes at index %lld", call,
         static_cast<long long>(length), static_cast<long long>(index));
    return nullptr;
  }
  offset = (m_chunkUsed + kUniformAlignment - 1) / kUniformAlignment * kUniformAlignment;
  if (m_pass.uniformChunks.empty() || offset + length > kSMUniformChunkBytes) {
    ZSmartPtr<MTLBuffer> chunk = m_store->takeUniformChunk();
    if (!chunk) {
      zLog(kLogTag, nullptr, kZLogLevelError, "%s failed: no memory for %lld bytes", call,
           static_cast<long long>(length));
      return nullptr;
    }
    m_pass.uniformChunks.push_back(std::move(chunk));
    offset = 0;
  }
  MTLBuffer* chunk = m_pass.uniformChunks.back().get();
  std::memcpy(chunk->contents() + offset, bytes, static_cast<size_t>(length));
  m_chunkUsed = offset + length;
  return chunk;
}

void MTLRenderCommandEncoder::setVertexBytes(const void* bytes, int64_t length, int64_t index) {
  if (m_ended) return;
  int64_t offset = 0;
  if (MTLBuffer* chunk = copyBytes("setVertexBytes", bytes, length, index, offset))
    m_recorder.setVertexBuffer(index, chunk, offset, length);
}

void MTLRenderCommandEncoder::setFragmentBytes(const void* bytes, int64_t length, int64_t index) {
  if (m_ended) return;
  int64_t offset = 0;
  if (MTLBuffer* chunk = copyBytes("setFragmentBytes", bytes, length, index, offset))
    m_recorder.setFragmentBuffer(index, chunk, offset, length);
}

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, int64_t offset, int64_t index) {
  if (m_ended) return;
  if (!bufferIndexFits(index) || offset < 0) {
    zLog(kLogTag, nullptr, kZLogLevelError, "setVertexBuffer refused: offset %lld at index %lld",
         static_cast<long long>(offset), static_cast<long long>(index));
    return;
  }
  m_recorder.setVertexBuffer(index, buffer, offset, -1);
}

void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, int64_t index) {
  if (m_ended) return;
  if (!textureIndexFits(index)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "setFragmentTexture refused: index %lld", static_cast<long long>(index));
    return;
  }
  m_recorder.setTexture(index, texture);
}

void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, int64_t index) {
  if (m_ended) return;
  if (!textureIndexFits(index)) {
    zLog(kLogTag, nullptr, kZLogLevelError, "setFragmentSamplerState refused: index %lld",
         static_cast<long long>(index));
    return;
  }
  m_recorder.setSampler(index, sampler);
}

void MTLRenderCommandEncoder::setViewport(const MTLViewport& viewport) {
  if (!m_ended) m_recorder.setViewport(viewport);
}

void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& rect) {
  if (!m_ended) m_recorder.setScissor(rect);
}

void MTLRenderCommandEncoder::setCullMode(MTLCullMode mode) {
  if (!m_ended) m_recorder.setCullMode(mode);
}

void MTLRenderCommandEncoder::setFrontFacingWinding(MTLWinding winding) {
  if (!m_ended) m_recorder.setWinding(winding);
}

void MTLRenderCommandEncoder::appendDraw(const SMDraw& draw) {
  // Taken at the first draw, so passes that only clear leave the lists with
  // room to the passes that draw.
  if (m_pass.draws.capacity() == 0) m_store->takeLists(m_pass);
  m_recorder.appendDraw(m_pass, draw);
}

void MTLRenderCommandEncoder::drawPrimitives(MTLPrimitiveType type, int64_t vertexStart, int64_t vertexCount) {
  if (m_ended) return;
  SMDraw draw;
  draw.primitive = type;
  draw.vertexStart = vertexStart;
  draw.count = vertexCount;
  appendDraw(draw);
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(MTLPrimitiveType type, int64_t indexCount, MTLIndexType indexType,
                                                    MTLBuffer* indexBuffer, int64_t indexBufferOffset) {
  if (m_ended) return;
  m_recorder.setIndexBuffer(indexBuffer);
  SMDraw draw;
  draw.primitive = type;
  draw.indexed = true;
  draw.indexType = indexType;
  draw.count = indexCount;
  draw.indexBufferOffset = indexBufferOffset;
  appendDraw(draw);
}

void MTLRenderCommandEncoder::endEncoding() {
  if (m_ended) return;
  m_ended = true;
  // The descriptor stays readable through passDescriptor().
  SMRenderPass pass;
  pass.descriptor = m_pass.descriptor;
  pass.changes = std::move(m_pass.changes);
  pass.draws = std::move(m_pass.draws);
  pass.uniformChunks = std::move(m_pass.uniformChunks);
  m_pass.changes.clear();
  m_pass.draws.clear();
  m_pass.uniformChunks.clear();
  ZSmartPtr<MTLCommandBuffer> buffer = std::move(m_commandBuffer);
  if (!buffer) return;
  buffer->appendCommand(std::move(pass));
  buffer->encoderEnded();
}
