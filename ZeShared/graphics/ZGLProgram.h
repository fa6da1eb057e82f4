#pragma once
// A compiled shader pair with its uniforms, made by the state manager for an
// effect. The init and reload forms serve the back-end types: two sources (0),
// byte code or one source (1 and 2), function names of the default shader
// library or of a library given as bytes (3).
//
// Everything here belongs to the back end; the base answers −7 ("Not
// implemented"), an absent location for every name, and 0 without effect for
// every uniform setter given an absent location.

#include <cstdint>

#include "graphics/ZGLPlatformObject.h"
#include "graphics/ZGLUniformLocation.h"

class ZData;
class ZDictionary;
class ZGLTexture;
class ZString;

class ZGLProgram : public ZGLPlatformObject {
 public:
  static constexpr char kClassName[] = "ZGLProgram";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLProgram, ZGLPlatformObject>(this, name); }

  virtual int32_t initFromSources(const ZString* vertexSource, const ZString* fragmentSource);
  virtual int32_t initFromByteCode(const ZData* vertexByteCode, const ZData* fragmentByteCode,
                                   ZObject* attributeDescription);
  virtual int32_t initFromSource(const ZString* source);
  // The layout is a dictionary from uniform name to ZGLUniformValue.
  virtual int32_t initFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                        const ZDictionary* uniformLayout);
  virtual int32_t initFromLibrary(const ZData* library, const ZString* vertexFunction, const ZString* fragmentFunction,
                                  const ZDictionary* uniformLayout);
  // Rebuilds after the device came back.
  virtual int32_t reloadFromSources(const ZString* vertexSource, const ZString* fragmentSource);
  virtual int32_t reloadFromByteCode(const ZData* vertexByteCode, const ZData* fragmentByteCode,
                                     ZObject* attributeDescription);
  virtual int32_t reloadFromSource(const ZString* source);
  virtual int32_t reloadFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                          const ZDictionary* uniformLayout);

  // Makes the program current for the next draws, or drops it.
  virtual int32_t use();
  virtual int32_t unuse();
  // Around every sprite draw: beforeDraw after the vertex buffer's
  // prepareDraw, afterDraw after the draw.
  virtual int32_t beforeDraw();
  virtual int32_t afterDraw();

  virtual ZGLUniformLocation uniformLocation(const char* name);
  // 16 column-major floats (64 bytes).
  virtual int32_t setMatrix4Uniform(const ZGLUniformLocation& location, const float* values);
  // Three columns of three floats.
  virtual int32_t setMatrix3Uniform(const ZGLUniformLocation& location, const float* values);
  virtual int32_t setVector4Uniform(const ZGLUniformLocation& location, float x, float y, float z, float w);
  // count × 4 floats.
  virtual int32_t setVector4ArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count);
  virtual int32_t setVector2Uniform(const ZGLUniformLocation& location, float x, float y);
  // count × 2 floats.
  virtual int32_t setVector2ArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count);
  virtual int32_t setIntUniform(const ZGLUniformLocation& location, int32_t value);
  virtual int32_t setFloatUniform(const ZGLUniformLocation& location, float value);
  virtual int32_t setFloatArrayUniform(const ZGLUniformLocation& location, const float* values, int32_t count);
  virtual int32_t bindTexture(const ZGLUniformLocation& location, ZGLTexture* texture, int32_t unit);

 protected:
  ZGLProgram();
  ~ZGLProgram() override;

  // What the base setters answer: 0 for an absent location, else −7.
  static int32_t notImplementedUniform(const ZGLUniformLocation& location);
};
