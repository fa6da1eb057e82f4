#pragma once
// A model's vertices and 16-bit indices in two shared Metal buffers, and the
// draws that use them: binding hands the buffers to the state manager, and a
// draw goes through the manager's drawPrimitives, which resolves the render
// state first.
//
// Both buffers are shared memory: updates are plain copies without staging.
// An update may land while the previous frame still reads the buffer; the
// state manager lets at most one frame run, and the software device runs a
// frame inside its commit, so none is reading by the time an update comes.

#include <cstdint>

#include "graphics/ZGLVertexBuffer.h"
#include "platform/Metal/MTLBuffer.h"

class ZGLMetalVertexState;

template <class T>
class ZClassRegistration;

class ZGLMetalVertexBuffer : public ZGLVertexBuffer {
 public:
  static constexpr char kClassName[] = "ZGLMetalVertexBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalVertexBuffer, ZGLVertexBuffer>(this, name); }

  static ZSmartPtr<ZGLMetalVertexBuffer> create();

  // Drops both Metal buffers.
  int32_t releaseDeviceObjects() override;
  // Keeps the layout and the index count and takes the state manager's vertex
  // state for the layout; copies the vertices (wordCount × 4 bytes) and the
  // indices (indexCount × 2 bytes) into new buffers when there are any. −1
  // without layout or device, or when Metal makes no buffer (no index buffer
  // is made after a failed vertex buffer).
  int32_t init(const ZGLModelSettings* layout, const float* vertices, uint32_t vertexWordCount, const uint16_t* indices,
               uint32_t indexCount) override;
  // The vertex buffer from word 0; the index buffer from byte 0 (none makes
  // the following draws non-indexed).
  int32_t bindVertices() override;
  int32_t bindIndices() override;
  int32_t drawAll(int32_t primitive) override;
  int32_t draw(int32_t primitive, uint32_t indexCount) override;
  // Indexed draws read from byte offset firstIndex of the index buffer.
  int32_t drawRange(int32_t primitive, uint32_t indexCount, uint32_t firstIndex) override;
  // The vertex start and this buffer's vertex state; the effect is not used.
  int32_t prepareDraw(ZGLEffect* effect, int32_t firstVertexWord) override;
  // Copy wordCount × 4 bytes to word firstWord of the vertex buffer (indexCount
  // × 2 bytes to index firstIndex of the index buffer). −1 without that buffer;
  // −5 for a null source or a range that does not lie inside the buffer,
  // which is then left as it was. Nothing to copy: 0.
  int32_t updateVertices(const float* source, uint32_t firstWord, uint32_t wordCount) override;
  int32_t updateIndices(const uint16_t* source, uint32_t firstIndex, uint32_t indexCount) override;

  // Borrowed; null when absent.
  MTLBuffer* vertexBuffer() const { return m_vertexBuffer.get(); }
  MTLBuffer* indexBuffer() const { return m_indexBuffer.get(); }
  ZGLMetalVertexState* vertexState() const { return m_vertexState.get(); }
  uint32_t indexCount() const { return m_indexCount; }

 private:
  friend class ZClassRegistration<ZGLMetalVertexBuffer>;
  ZGLMetalVertexBuffer() = default;

  ZSmartPtr<MTLBuffer> m_vertexBuffer;
  ZSmartPtr<MTLBuffer> m_indexBuffer;
  ZSmartPtr<ZGLMetalVertexState> m_vertexState;
  uint32_t m_indexCount = 0;
};
