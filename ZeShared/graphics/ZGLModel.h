#pragma once
// A piece of vertex data in main memory: interleaved floats, 16-bit indices
// and their attribute description. Prepared for the back end on first use, it
// gets a vertex buffer from the state manager and registers itself there, so
// that device loss can rebuild the buffer from the arrays the model keeps.
//
// This is the part of the model the state manager works with; bounding boxes,
// copies, variants and the vertex repository come with the scene objects that
// draw models.

#include <cstdint>

#include "foundation/ZObject.h"
#include "graphics/ZGLModelSettings.h"

class ZGLStateManager;
class ZGLVertexBuffer;

class ZGLModel : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLModel, ZObject>(this, name); }

  // Copies both arrays; a count of 0 keeps no array.
  static ZSmartPtr<ZGLModel> create(const ZGLModelSettings& settings, const float* vertices, uint32_t floatCount,
                                    const uint16_t* indices, uint32_t indexCount);

  // True at once with a vertex buffer; else gets one from the manager's
  // newVertexBuffer and registers the model with the manager. False without a
  // manager or when no buffer could be made.
  bool prepare(ZGLStateManager* manager);
  // The vertex buffer's device objects go (the manager's releaseAll).
  void releaseDeviceObjects();
  // Device loss: −1 without vertex buffer or manager, or for an unknown
  // back-end type. Types 1 and 2 pass the call to the vertex buffer; for types
  // 0 and 3 release drops the buffer's device objects and restore makes a new
  // buffer from the model's arrays (−1 when that fails).
  int32_t releaseDeviceResources();
  int32_t restoreDeviceResources();
  // The vertex buffer's reloadDeviceResources with the model's arrays; −1
  // without vertex buffer.
  int32_t reloadDeviceResources();

  // Borrowed; null until prepared.
  ZGLVertexBuffer* vertexBuffer() const { return m_vertexBuffer.get(); }
  uint32_t floatCount() const { return m_floatCount; }
  uint32_t indexCount() const { return m_indexCount; }
  const float* vertices() const { return m_vertices; }
  const uint16_t* indices() const { return m_indices; }
  const ZGLModelSettings& settings() const { return m_settings; }

 protected:
  ZGLModel() = default;
  ~ZGLModel() override;

 private:
  ZSmartPtr<ZGLVertexBuffer> m_vertexBuffer;
  // Floats, not vertices.
  uint32_t m_floatCount = 0;
  uint32_t m_indexCount = 0;
  float* m_vertices = nullptr;
  uint16_t* m_indices = nullptr;
  ZGLModelSettings m_settings;
};
