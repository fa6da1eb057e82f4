#pragma once
// The attribute description of a model's vertex data: copied by value into
// the model and handed by pointer to the back end's vertex buffer, which
// builds its vertex layout from it.

#include <cstdint>

inline constexpr int32_t kZGLModelAttributeCount = 11;

struct ZGLModelSettings {
  // The key under which the vertex repository stores the model.
  int32_t modelId = 1;
  // Stride of the vertex array in floats: the sum of the attribute sizes.
  int32_t floatsPerVertex = 0;
  // Float components of attributes 0 (position), 1 (normal), 2 (texture
  // coordinates) and the free ones up to 10; 0 for an absent attribute.
  // Present attributes are packed in this order inside each vertex.
  int32_t attributeSizes[kZGLModelAttributeCount] = {};
  uint8_t layoutCount = 1;
  // Extra floats between layouts.
  int32_t layoutGap = 0;
};
