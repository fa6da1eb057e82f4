#pragma once
// A piece of vertex data in main memory: interleaved floats, 16-bit indices,
// their attribute description and a bounding box. Prepared for the back end on
// first use, it gets a vertex buffer from the state manager and registers
// itself there; it keeps its arrays, so that device loss can rebuild the
// buffer from them.
//
// The arrays never change after creation, so any thread may read them; the
// vertex buffer is made, replaced and dropped on the main thread (prepare and
// the state manager's walks).

#include <cstdint>

#include "foundation/ZObject.h"
#include "graphics/ZGLBBox.h"
#include "graphics/ZGLModelSettings.h"

class ZGLStateManager;
class ZGLVertexBuffer;

class ZGLModel : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLModel, ZObject>(this, name); }

  // Copies both arrays; a count of 0 keeps no array. The box is computed when
  // asked, else left empty.
  static ZSmartPtr<ZGLModel> create(const ZGLModelSettings& settings, const float* vertices, uint32_t floatCount,
                                    const uint16_t* indices, uint32_t indexCount, bool computeBox = false);
  // Takes over both arrays, which the caller allocated with zMalloc and no
  // longer frees; an array given with a count of 0 is freed at once.
  static ZSmartPtr<ZGLModel> createAdopting(const ZGLModelSettings& settings, float* vertices, uint32_t floatCount,
                                            uint16_t* indices, uint32_t indexCount, bool computeBox = false);

  // A plain ZGLModel with the same settings and copies of both arrays, its
  // box computed when this one has a box. No vertex buffer.
  ZSmartPtr<ZObject> copy() const override;
  // A model derived from this one; the argument's meaning is the subclass's.
  // The base ignores it and answers a copy.
  virtual ZSmartPtr<ZGLModel> makeVariant(ZObject* argument) const;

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
  // All zero when not computed.
  const ZGLBBox& boundingBox() const { return m_boundingBox; }
  const ZGLModelSettings& settings() const { return m_settings; }

 protected:
  ZGLModel();
  ~ZGLModel() override;

  // Owns the arrays from now on (zMalloc'ed or null) and computes the box
  // when asked.
  void adopt(const ZGLModelSettings& settings, float* vertices, uint32_t floatCount, uint16_t* indices,
             uint32_t indexCount, bool computeBox);

 private:
  void computeBoundingBox();

  ZSmartPtr<ZGLVertexBuffer> m_vertexBuffer;
  // Floats, not vertices.
  uint32_t m_floatCount = 0;
  uint32_t m_indexCount = 0;
  float* m_vertices = nullptr;
  uint16_t* m_indices = nullptr;
  ZGLBBox m_boundingBox;
  ZGLModelSettings m_settings;
};
