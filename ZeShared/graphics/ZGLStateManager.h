#pragma once
// The contract between the portable engine and a graphics back end. The
// engine sets render state piecemeal, brackets each frame with
// beginDrawableFrame / endFrame and draws through the device objects the
// manager creates. The base keeps what every back end shares:
//   - the current off-screen frame buffer;
//   - four registries of live device objects (textures, models, effects,
//     frame buffers; unretained: each object joins when bound and leaves in
//     its destructor), walked for device loss and shutdown;
//   - the deferred releases: objects a frame in flight may still use, kept
//     until the GPU reports that frame complete.
//
// The back end is created through the class registry by the class name of
// its type (createStateManager). Operations a back end does not provide
// answer −7 ("Not implemented"); ending a frame that never began answers −120
// ("Not ready").
//
// Threads: drawing and the registry walks run on the main thread; the
// completion of a frame may arrive on another thread and only touches the
// release queue. One recursive mutex guards the registries and the release
// queue; the walks hold it throughout. Device objects are released on the main
// thread or, for deferred releases, under this mutex, so a walk never meets an
// object whose destructor is running.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"
#include "graphics/ZGLMatrix.h"

class ZBitmap;
class ZClassFactory;
class ZData;
class ZDictionary;
class ZGLContext;
class ZGLEffect;
class ZGLFrameBuffer;
class ZGLModel;
class ZGLProgram;
class ZGLTexture;
class ZGLVertexBuffer;
class ZString;
struct ZGLModelSettings;

// Clear masks.
inline constexpr int32_t kZGLClearColor = 1;
inline constexpr int32_t kZGLClearDepth = 2;
inline constexpr int32_t kZGLClearStencil = 4;

// reloadResources masks.
inline constexpr int32_t kZGLReloadTextures = 1;
inline constexpr int32_t kZGLReloadModels = 2;
inline constexpr int32_t kZGLReloadEffects = 4;

// Blending modes: 0 off; 1 source alpha over (source alpha, one minus source
// alpha); 2 premultiplied (one, one minus source alpha); 3 replace with
// blending on (one, zero); 4 the factors of setBlendFactors.
inline constexpr int32_t kZGLBlendingOff = 0;
inline constexpr int32_t kZGLBlendingAlpha = 1;
inline constexpr int32_t kZGLBlendingPremultiplied = 2;
inline constexpr int32_t kZGLBlendingReplace = 3;
inline constexpr int32_t kZGLBlendingFactors = 4;

class ZGLStateManager : public ZObject {
 public:
  static constexpr char kClassName[] = "ZGLStateManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLStateManager, ZObject>(this, name); }

  // The class name asked of the class registry for a back-end type, or null
  // outside 0 to 3.
  static const char* classNameForBackendType(int32_t backendType);
  // The state manager of the context's back-end type, created through the
  // registry (the shared one when none is given), given the context and
  // reset; null for an unknown type or a class nobody registered.
  static ZSmartPtr<ZGLStateManager> createStateManager(ZGLContext* context, ZClassFactory* registry = nullptr);

  // --- The contract, in order.

  // Keeps the context; the back end then opens its device.
  virtual void setContext(ZGLContext* context);
  virtual int32_t bindFrameBuffer(ZGLFrameBuffer* frameBuffer);
  virtual int32_t bindDefaultFrameBuffer();
  // Every registered texture, then every model, effect and frame buffer gives
  // up its device objects; then resetState.
  virtual void releaseAll();
  // Drops the current frame buffer; back ends also reset their render state.
  virtual void resetState();
  // Non-zero: beginDrawableFrame. Zero: a frame into an off-screen image of
  // the context's size, the back end's (the base answers −7).
  virtual int32_t beginFrame(int32_t toDrawable);
  virtual int32_t beginDrawableFrame();
  // Finishes the frame; a back end closes the frame's deferred releases with
  // closeFrameReleases and hands the answer to the frame's completion, which
  // calls releaseFrameBatch with it.
  virtual int32_t endFrame(int32_t flag);
  // Nothing when the frame buffer equals the current one (null included);
  // else keeps it and binds it, or for null drops the current one and binds
  // the default target. Answers the bind's result, 0 when nothing changed.
  virtual int32_t setFrameBuffer(ZGLFrameBuffer* frameBuffer);
  virtual void setClearColor(float red, float green, float blue, float alpha);
  // A mask of kZGLClearColor, kZGLClearDepth and kZGLClearStencil; 0 does
  // nothing.
  virtual int32_t clear(int32_t mask);
  virtual bool isDepthTestEnabled();
  virtual void setDepthTestEnabled(bool enabled);
  virtual bool isDepthWriteEnabled();
  virtual void setDepthWriteEnabled(bool enabled);
  virtual void getViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
  virtual void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  // The rectangle whose lower edge lies y pixels above the target's bottom
  // edge, rows top to bottom, width × height 32-bit pixels. keepOrder 0 swaps
  // the first and third byte of every pixel (BGRA to RGBA).
  virtual int32_t readPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination, int32_t keepOrder);
  // The blending mode, 0 to 4.
  virtual int32_t isBlendingEnabled();
  virtual void setBlendingEnabled(int32_t mode);
  // Source colour, destination colour, source alpha, destination alpha; the
  // codes are the back end's own.
  virtual void getBlendFactors(int32_t& sourceColor, int32_t& destinationColor, int32_t& sourceAlpha,
                               int32_t& destinationAlpha);
  virtual void setBlendFactors(int32_t sourceColor, int32_t destinationColor, int32_t sourceAlpha,
                               int32_t destinationAlpha);
  // Culls back faces when on.
  virtual bool isCullingEnabled();
  virtual void setCullingEnabled(bool enabled);
  virtual int32_t getFrontFaceWinding();
  virtual void setFrontFaceWinding(int32_t winding);
  virtual ZIntSize maxTextureSize();
  virtual ZIntSize maxRenderTargetSize();
  virtual void setScissorEnabled(bool enabled);
  // Truncated to integers by the back end.
  virtual void setScissorRect(double x, double y, double width, double height);
  virtual void setDepthFunction(int32_t function);
  virtual void setStencilFunction(int32_t function, int32_t reference, uint32_t mask);
  virtual void setStencilOperations(int32_t stencilFail, int32_t depthFail, int32_t pass);
  virtual void setStencilWriteMask(uint32_t mask);
  virtual void setClearStencil(int32_t value);
  // makeOrthoMatrix4 (x, x + width, y, y + height, −1, 1).
  virtual ZGLMatrix makeProjectionForRect(const ZRect& rect);
  virtual ZGLMatrix makeOrthoProjection(float left, float right, float bottom, float top, float front, float back);
  // The identity.
  virtual ZGLMatrix makeViewMatrix();
  virtual int32_t backendType() = 0;
  // New objects not yet bound to the manager: the creation functions below
  // bind them.
  virtual ZSmartPtr<ZGLFrameBuffer> createFrameBuffer(bool withDepth, bool withStencil) = 0;
  virtual ZSmartPtr<ZGLProgram> createProgram() = 0;
  virtual ZSmartPtr<ZGLTexture> createTexture() = 0;
  virtual ZSmartPtr<ZGLVertexBuffer> createVertexBuffer() = 0;
  // A mask of kZGLReloadTextures, kZGLReloadModels and kZGLReloadEffects: the
  // named kinds rebuild their device objects; the first non-zero answer stops
  // the walk and is answered.
  virtual int32_t reloadResources(int32_t mask);
  // Models, effects, frame buffers, then textures give up their device
  // resources; answers 0 (each object's own answer is its own business).
  virtual int32_t releaseDeviceResources();
  // Models, effects, textures, then frame buffers rebuild them; answers 0.
  virtual int32_t restoreDeviceResources();

  // --- Creation functions: create, bind to this manager (which registers
  // textures and frame buffers), then initialise. Null when the back end
  // makes no object.
  ZSmartPtr<ZGLTexture> newTexture();
  ZSmartPtr<ZGLTexture> newTextureWithFilter(int32_t filter);
  // The texture even when the upload fails (it then has no content).
  ZSmartPtr<ZGLTexture> newTextureFromBitmap(ZBitmap* bitmap, int32_t filter);
  // Null when initRenderTarget fails.
  ZSmartPtr<ZGLTexture> newRenderTargetTexture(const ZIntSize& size);
  // The texture whatever initRenderTarget answers.
  ZSmartPtr<ZGLTexture> newRenderTargetTextureWithFilter(const ZIntSize& size, int32_t filter);
  // Null when init fails.
  ZSmartPtr<ZGLFrameBuffer> newFrameBuffer(bool withDepth, bool withStencil);
  // Null when init fails, so a model never keeps a buffer that holds no data.
  ZSmartPtr<ZGLVertexBuffer> newVertexBuffer(const ZGLModelSettings* layout, const float* vertices,
                                             uint32_t vertexWordCount, const uint16_t* indices, uint32_t indexCount);
  // Programs for effects; null when the init form fails, so the effect stays
  // without program and is not drawn.
  ZSmartPtr<ZGLProgram> newProgramFromSources(const ZString* vertexSource, const ZString* fragmentSource);
  ZSmartPtr<ZGLProgram> newProgramFromByteCode(const ZData* vertexByteCode, const ZData* fragmentByteCode,
                                               ZObject* attributeDescription);
  ZSmartPtr<ZGLProgram> newProgramFromSource(const ZString* source);
  ZSmartPtr<ZGLProgram> newProgramFromFunctionNames(const ZString* vertexFunction, const ZString* fragmentFunction,
                                                    const ZDictionary* uniformLayout);
  ZSmartPtr<ZGLProgram> newProgramFromLibrary(const ZData* library, const ZString* vertexFunction,
                                              const ZString* fragmentFunction, const ZDictionary* uniformLayout);

  // --- Registries, under the mutex: register appends; unregister removes the
  // first entry equal to the pointer and does nothing when it is absent.
  void registerTexture(ZGLTexture* texture);
  void unregisterTexture(ZGLTexture* texture);
  void registerModel(ZGLModel* model);
  void unregisterModel(ZGLModel* model);
  void registerEffect(ZGLEffect* effect);
  void unregisterEffect(ZGLEffect* effect);
  void registerFrameBuffer(ZGLFrameBuffer* frameBuffer);
  void unregisterFrameBuffer(ZGLFrameBuffer* frameBuffer);
  uint64_t registeredTextureCount();
  uint64_t registeredModelCount();
  uint64_t registeredEffectCount();
  uint64_t registeredFrameBufferCount();

  // Drops the current frame buffer and binds the default target.
  int32_t unbindFrameBuffer();

  // --- Deferred releases. Each frame's releases are tied to that frame, not
  // to a queue position: frames may complete late and out of step with the
  // frames that queued releases (a frame without releases can complete after
  // the next frame closed its batch), and releasing "the oldest batch" would
  // then free objects a frame still in flight draws with.

  // Keeps the object (retained) until the frame that is being encoded has
  // completed. Null is ignored.
  void queueRelease(ZObject* object);
  // Called by endFrame: closes the releases queued so far into the current
  // frame's batch and answers the frame's handle (never 0). A frame without
  // releases queues no batch; its handle then releases nothing.
  uint64_t closeFrameReleases();
  // Called when the frame of that handle has completed, from any thread:
  // releases exactly that frame's batch, under the mutex; nothing for a frame
  // without releases, a handle released before, or 0.
  void releaseFrameBatch(uint64_t frameHandle);
  // Objects queued since the last closed frame.
  uint64_t pendingReleaseCount();
  // Batches of closed frames that have not completed yet.
  uint64_t queuedBatchCount();

  ZMutexInline& mutex() { return m_mutex; }
  // Borrowed; null until setContext.
  ZGLContext* context() const { return m_context.get(); }
  // Borrowed; null while the default target is bound.
  ZGLFrameBuffer* currentFrameBuffer() const { return m_frameBuffer.get(); }

 protected:
  ZGLStateManager();
  ~ZGLStateManager() override;

 private:
  template <class T>
  void addEntry(ZTRawArray<T*>& registry, T* object);
  template <class T>
  void removeEntry(ZTRawArray<T*>& registry, const T* object);
  template <class T>
  uint64_t entryCount(const ZTRawArray<T*>& registry);

  ZMutexInline m_mutex;
  ZSmartPtr<ZGLFrameBuffer> m_frameBuffer;
  ZTRawArray<ZGLTexture*> m_textures{ZTRawArray<ZGLTexture*>::kGrowable};
  ZTRawArray<ZGLModel*> m_models{ZTRawArray<ZGLModel*>::kGrowable};
  ZTRawArray<ZGLEffect*> m_effects{ZTRawArray<ZGLEffect*>::kGrowable};
  ZTRawArray<ZGLFrameBuffer*> m_frameBuffers{ZTRawArray<ZGLFrameBuffer*>::kGrowable};
  ZSmartPtr<ZGLContext> m_context;
  ZSmartPtr<ZMutableArray> m_pendingReleases;
  // One list per closed frame with releases, and beside it that frame's
  // handle.
  ZSmartPtr<ZMutableArray> m_batchQueue;
  ZTRawArray<uint64_t> m_batchFrames{ZTRawArray<uint64_t>::kGrowable};
  uint64_t m_lastFrame = 0;
};
