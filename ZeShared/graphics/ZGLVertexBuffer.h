#pragma once
// A model's vertices and 16-bit indices on the back end, and the draws that
// use them. A vertex buffer joins no registry: its model does. Everything but
// bind belongs to the back end; the base answers −7 ("Not implemented").

#include <cstdint>

#include "graphics/ZGLPlatformObject.h"

class ZGLEffect;
struct ZGLModelSettings;

class ZGLVertexBuffer : public ZGLPlatformObject {
 public:
  static constexpr char kClassName[] = "ZGLVertexBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLVertexBuffer, ZGLPlatformObject>(this, name); }

  // The layout belongs to the model, which outlives its buffer. Vertex data
  // is counted in 4-byte words.
  virtual int32_t init(const ZGLModelSettings* layout, const float* vertices, uint32_t vertexWordCount,
                       const uint16_t* indices, uint32_t indexCount);
  // bindVertices, then bindIndices; the first failure is answered.
  virtual int32_t bind();
  virtual int32_t bindVertices();
  virtual int32_t bindIndices();
  // Primitive codes: 1 lines, 2 line strip, 3 to 5 triangles, 6 triangle
  // strip, any other points. drawAll draws every index.
  virtual int32_t drawAll(int32_t primitive);
  virtual int32_t draw(int32_t primitive, uint32_t indexCount);
  virtual int32_t drawRange(int32_t primitive, uint32_t indexCount, uint32_t firstIndex);
  // The drawing effect and the first vertex in 4-byte words.
  virtual int32_t prepareDraw(ZGLEffect* effect, int32_t firstVertexWord);
  virtual int32_t updateVertices(const float* source, uint32_t firstWord, uint32_t wordCount);
  virtual int32_t updateIndices(const uint16_t* source, uint32_t firstIndex, uint32_t indexCount);
  virtual int32_t reloadDeviceResources(const float* vertices, uint32_t vertexWordCount, const uint16_t* indices,
                                        uint32_t indexCount);

  // Borrowed from the model; null before init.
  const ZGLModelSettings* layout() const { return m_layout; }

 protected:
  ZGLVertexBuffer();
  ~ZGLVertexBuffer() override;

  const ZGLModelSettings* m_layout = nullptr;
};
