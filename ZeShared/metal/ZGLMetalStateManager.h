#pragma once
// The engine's state manager on Metal: one command queue, one render pass
// descriptor reused for every pass and one render command encoder at a time.
//
// The render state the engine sets piecemeal (blending, depth, viewport,
// scissor, program, vertex layout, textures, uniforms) is only recorded, with
// a dirty bit; a draw turns what changed into Metal objects and encoder calls.
// Pipeline and depth-stencil states come from a cache keyed by the whole state
// (dropped after four frames without use), vertex descriptors from a cache
// keyed by the model's layout, and depth textures from a small cache keyed by
// the drawable texture, so the layer's rotating drawables each keep theirs.
//
// A frame: beginDrawableFrame (or beginFrame for an off-screen image) → draws,
// each bindFrameBuffer, bindDefaultFrameBuffer and clear ending the encoder
// and opening the next pass → endFrame, which presents the drawable, waits for
// the previous frame (so at most one frame is on the GPU while the next is
// encoded) and commits.
//
// Threads: everything runs on the main thread inside the context's lock, but
// for the frame's completion, which only releases that frame's batch of
// deferred releases under the base's mutex.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZSet.h"
#include "foundation/ZTRawArray.h"
#include "graphics/ZGLStateManager.h"
#include "metal/ZGLMetalContext.h"
#include "metal/ZGLMetalPipelineState.h"
#include "platform/Metal/MTLBuffer.h"
#include "platform/Metal/MTLCommandBuffer.h"
#include "platform/Metal/MTLCommandQueue.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLRenderCommandEncoder.h"
#include "platform/Metal/MTLRenderPassDescriptor.h"
#include "platform/QuartzCore/CAMetalLayer.h"

class ZGLMetalProgram;
class ZGLMetalVertexState;
class ZGLModelSettingsProxy;

// What must be sent to the encoder again before the next draw. Binding a
// target or clearing sets every bit.
inline constexpr uint32_t kZGLMetalEncoderTextures = 0x1;
inline constexpr uint32_t kZGLMetalEncoderVertexUniforms = 0x2;
inline constexpr uint32_t kZGLMetalEncoderFragmentUniforms = 0x4;
inline constexpr uint32_t kZGLMetalEncoderVertexBuffers = 0x8;
// Sending the viewport sends the scissor too.
inline constexpr uint32_t kZGLMetalEncoderViewport = 0x10;
inline constexpr uint32_t kZGLMetalEncoderScissor = 0x40;
inline constexpr uint32_t kZGLMetalEncoderPipelineState = 0x80;
inline constexpr uint32_t kZGLMetalEncoderCullMode = 0x100;
inline constexpr uint32_t kZGLMetalEncoderAll = 0xffffffffu;

// Each stage's uniform block: the bytes its shaders see at buffer index 1.
inline constexpr int64_t kZGLMetalUniformBlockBytes = 1024;
inline constexpr int32_t kZGLMetalTextureUnits = 3;
// How many acquisitions a drawable's depth texture outlives its last use.
inline constexpr int64_t kZGLMetalDepthTextureLifetime = 4;

class ZGLMetalStateManager : public ZGLStateManager {
 public:
  static constexpr char kClassName[] = "ZGLMetalStateManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLMetalStateManager, ZGLStateManager>(this, name); }

  static ZSmartPtr<ZGLMetalStateManager> create();

  // --- The contract.

  // Opens the device of the context's view, its command queue and default
  // library, and reads the largest texture side from the device's feature
  // sets into maxTextureSize and maxRenderTargetSize (0 without a device).
  void setContext(ZGLContext* context) override;
  // Nothing when the frame buffer is the bound one. Otherwise its colour
  // texture (marked as having content) with its depth and stencil textures
  // becomes the target; −1 for a frame buffer that is not a Metal one.
  int32_t bindFrameBuffer(ZGLFrameBuffer* frameBuffer) override;
  // The frame's own colour and depth textures become the target.
  int32_t bindDefaultFrameBuffer() override;
  // The shutdown step: lets go of the texture units, the bound frame buffer,
  // every cached pipeline and vertex state and the depth textures, which
  // breaks the references programs and textures hold back to the manager.
  void releaseAll() override;
  void resetState() override;
  // Zero: a frame into a new off-screen image of the last drawable's size
  // (−1 before any drawable was seen).
  int32_t beginFrame(int32_t toDrawable) override;
  // −1 when the view is gone, or it gives no drawable.
  int32_t beginDrawableFrame() override;
  // −120 when no frame was begun (or its encoder could not be made).
  int32_t endFrame(int32_t flag) override;
  void setClearColor(float red, float green, float blue, float alpha) override;
  // Starts a new pass on the current target with the named attachments
  // cleared; later passes keep what was cleared. 0 does nothing at all.
  int32_t clear(int32_t mask) override;
  bool isDepthTestEnabled() override;
  void setDepthTestEnabled(bool enabled) override;
  bool isDepthWriteEnabled() override;
  void setDepthWriteEnabled(bool enabled) override;
  void getViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
  // In the engine's pixel coordinates, origin at the bottom left.
  void setViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
  // Reads the current target (colour attachment 0: the bound frame buffer's
  // texture, the off-screen image or the drawable) after the previous frame
  // completed. −1 without a target or device, for a null destination, or
  // for a rectangle not wholly inside the target.
  int32_t readPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                     int32_t keepOrder) override;
  int32_t isBlendingEnabled() override;
  void setBlendingEnabled(int32_t mode) override;
  void getBlendFactors(int32_t& sourceColor, int32_t& destinationColor, int32_t& sourceAlpha,
                       int32_t& destinationAlpha) override;
  void setBlendFactors(int32_t sourceColor, int32_t destinationColor, int32_t sourceAlpha,
                       int32_t destinationAlpha) override;
  bool isCullingEnabled() override;
  void setCullingEnabled(bool enabled) override;
  // 0 clockwise, 1 counter-clockwise.
  int32_t getFrontFaceWinding() override;
  void setFrontFaceWinding(int32_t winding) override;
  ZIntSize maxTextureSize() override;
  ZIntSize maxRenderTargetSize() override;
  void setScissorEnabled(bool enabled) override;
  // Origin at the bottom left; each value truncated toward zero.
  void setScissorRect(double x, double y, double width, double height) override;
  // The depth function and the stencil settings only tell pipeline keys
  // apart; no Metal object applies them.
  void setDepthFunction(int32_t function) override;
  void setStencilFunction(int32_t function, int32_t reference, uint32_t mask) override;
  void setStencilOperations(int32_t stencilFail, int32_t depthFail, int32_t pass) override;
  void setStencilWriteMask(uint32_t mask) override;
  void setClearStencil(int32_t value) override;
  int32_t backendType() override { return kZGLBackendMetal; }
  ZSmartPtr<ZGLFrameBuffer> createFrameBuffer(bool withDepth, bool withStencil) override;
  ZSmartPtr<ZGLProgram> createProgram() override;
  ZSmartPtr<ZGLTexture> createTexture() override;
  ZSmartPtr<ZGLVertexBuffer> createVertexBuffer() override;

  // --- What the Metal device objects use.

  // Borrowed; null without a device or library.
  MTLDevice* metalDevice() const { return m_device.get(); }
  MTLLibrary* defaultLibrary() const { return m_defaultLibrary.get(); }
  // The library made from the bytes, cached by their address; null (logged,
  // nothing cached, so the next request tries again) when Metal makes none.
  ZSmartPtr<MTLLibrary> libraryWithData(const ZData* data);
  // The texture (or none) the draws sample at fragment index 0 to 2; other
  // units do not exist.
  void setTextureForUnit(ZGLTexture* texture, int32_t unit);
  // Copies the bytes into the stage's 1024-byte block at the offset; bytes
  // that would land outside the block are left out. Only a change marks the
  // block to be sent again.
  void writeVertexUniforms(const void* bytes, int64_t length, int64_t offset);
  void writeFragmentUniforms(const void* bytes, int64_t length, int64_t offset);
  // The vertex data of the next draws, and their first vertex in 4-byte
  // words.
  void setVertexBuffer(MTLBuffer* buffer, int32_t firstWord);
  void setVertexStart(int32_t firstWord);
  // The 16-bit indices of the next draws from the byte offset; null: the
  // draws are not indexed.
  void setIndexBuffer(MTLBuffer* buffer, uint32_t byteOffset);
  void setVertexState(ZGLMetalVertexState* state);
  void setCurrentProgram(ZGLMetalProgram* program);
  // The one vertex state of every layout equal to the proxy's, made on first
  // request.
  ZSmartPtr<ZGLMetalVertexState> vertexStateForLayout(ZGLModelSettingsProxy* proxy);
  // Resolves the pipeline state and sends the changed state to the encoder,
  // then draws count vertices, or count indices from byte offset first of
  // the index buffer; a count of 0 draws nothing. Primitive codes: 1 lines,
  // 2 line strip, 3 to 5 triangles, 6 triangle strip, any other points.
  int32_t drawPrimitives(int32_t primitive, uint32_t count, uint32_t first);

  // Borrowed; null without a Metal context.
  ZGLMetalContext* metalContext() const;
  // The same of any manager, and the device of its context's view.
  static ZGLMetalContext* metalContextOf(ZGLStateManager* manager);
  static ZSmartPtr<MTLDevice> contextDeviceOf(ZGLStateManager* manager);

  // --- The recorded state, borrowed.
  uint32_t pendingPipelineFlags() const { return m_pendingPipelineFlags; }
  uint32_t pendingEncoderFlags() const { return m_pendingEncoderFlags; }
  const ZGLMetalPipelineState* pipelineKey() const { return m_pipelineKey.get(); }
  ZGLMetalPipelineState* currentPipelineState() const { return m_currentPipelineState.get(); }
  uint64_t pipelineCacheCount() const { return m_pipelineCache->count(); }
  bool pipelineCacheContains(const ZGLMetalPipelineState* state) const;
  uint64_t vertexStateCacheCount() const { return m_vertexStateCache->count(); }
  MTLCommandBuffer* commandBuffer() const { return m_commandBuffer.get(); }
  MTLCommandBuffer* previousCommandBuffer() const { return m_previousCommandBuffer.get(); }
  MTLRenderCommandEncoder* renderEncoder() const { return m_renderEncoder.get(); }
  const MTLRenderPassDescriptor& renderPassDescriptor() const { return m_renderPass; }
  CAMetalDrawable* currentDrawable() const { return m_currentDrawable.get(); }
  MTLTexture* currentColorTexture() const { return m_currentColorTexture.get(); }
  MTLTexture* currentDepthTexture() const { return m_currentDepthTexture.get(); }
  ZIntSize drawableSize() const { return {m_drawableWidth, m_drawableHeight}; }
  uint64_t drawableDepthCacheCount() const { return m_drawableDepths->count(); }
  ZGLFrameBuffer* boundFrameBuffer() const { return m_boundFrameBuffer.get(); }
  ZGLTexture* textureForUnit(int32_t unit) const;
  const uint8_t* vertexUniforms() const { return m_vertexUniforms.elements(); }
  const uint8_t* fragmentUniforms() const { return m_fragmentUniforms.elements(); }
  bool isScissorEnabled() const { return m_scissorEnabled != 0; }

 protected:
  ZGLMetalStateManager();
  ~ZGLMetalStateManager() override;

 private:
  friend class ZClassRegistration<ZGLMetalStateManager>;

  void readLimits();
  // Whether the context's view is there with its device; logged when not.
  bool hasViewDevice();
  void agePipelineCache();
  void ageDrawableDepthCache();
  bool acquireDrawable();
  void bindRenderTargets(MTLTexture* color, MTLTexture* depth, MTLTexture* stencil);
  // Ends the current encoder, then opens the next pass with the descriptor
  // when a frame is being encoded.
  void openRenderEncoder();
  void endRenderEncoder();
  // A new command buffer from the queue, after the encoder of an unfinished
  // frame was ended: the encoder writes into its buffer when it ends.
  void startCommandBuffer(const char* label);
  ZSmartPtr<MTLTexture> newFrameTexture(MTLPixelFormat format);
  void setTargetCodes(int32_t color, int32_t depth, int32_t stencil);
  // Stores a value of the key, marking its group when it changes.
  void setKeyValue(int32_t& field, int32_t value, uint32_t pipelineFlag);
  void writeUniforms(ZTRawArray<uint8_t>& block, uint32_t flag, const void* bytes, int64_t length, int64_t offset);
  void resolvePipelineState();
  void flushEncoderState();
  // Width and height of colour attachment 0's texture, 0 × 0 without one.
  ZIntSize targetSize() const;

  ZSmartPtr<MTLDevice> m_device;
  ZSmartPtr<MTLCommandQueue> m_commandQueue;
  ZSmartPtr<MTLLibrary> m_defaultLibrary;
  ZSmartPtr<MTLCommandBuffer> m_commandBuffer;
  // Committed at the last endFrame.
  ZSmartPtr<MTLCommandBuffer> m_previousCommandBuffer;
  // Declared after the buffers, so it ends before they go.
  ZSmartPtr<MTLRenderCommandEncoder> m_renderEncoder;
  int64_t m_maxTextureWidth = 0;
  int64_t m_maxTextureHeight = 0;
  int64_t m_maxRenderTargetWidth = 0;
  int64_t m_maxRenderTargetHeight = 0;
  // Null while the default target is bound.
  ZSmartPtr<ZGLFrameBuffer> m_boundFrameBuffer;
  // Of the last drawable texture; −1 before the first.
  int32_t m_drawableWidth = -1;
  int32_t m_drawableHeight = -1;
  // The live list and a scratch list, swapped at every acquisition.
  ZSmartPtr<ZMutableArray> m_drawableDepths;
  ZSmartPtr<ZMutableArray> m_drawableDepthsScratch;
  ZSmartPtr<ZMutableArray> m_libraryCache;
  ZSmartPtr<CAMetalDrawable> m_currentDrawable;
  ZSmartPtr<MTLTexture> m_currentColorTexture;
  ZSmartPtr<MTLTexture> m_currentDepthTexture;
  int32_t m_viewportX = 0;
  int32_t m_viewportY = 0;
  int32_t m_viewportWidth = 0;
  int32_t m_viewportHeight = 0;
  int64_t m_scissorX = 0;
  int64_t m_scissorY = 0;
  int64_t m_scissorWidth = 0;
  int64_t m_scissorHeight = 0;
  uint8_t m_scissorEnabled = 0;
  MTLRenderPassDescriptor m_renderPass;
  ZTRawArray<uint8_t> m_vertexUniforms;
  ZTRawArray<uint8_t> m_fragmentUniforms;
  // Empty between frames.
  ZSmartPtr<ZMutableArray> m_evictionList;
  ZSmartPtr<ZMutableSet> m_pipelineCache;
  ZSmartPtr<ZGLMetalPipelineState> m_currentPipelineState;
  // Whether the cache still holds the current state.
  bool m_currentPipelineCached = false;
  // Always describes the current state.
  ZSmartPtr<ZGLMetalPipelineState> m_pipelineKey;
  // From ZGLModelSettingsProxy to ZGLMetalVertexState.
  ZSmartPtr<ZMutableDictionary> m_vertexStateCache;
  uint32_t m_pendingPipelineFlags = 0;
  uint32_t m_pendingEncoderFlags = 0;
  ZSmartPtr<MTLBuffer> m_vertexBuffer;
  // In 4-byte words.
  int32_t m_vertexStart = 0;
  ZSmartPtr<MTLBuffer> m_indexBuffer;
  // In bytes.
  uint32_t m_indexOffset = 0;
  ZSmartPtr<ZGLTexture> m_textureUnits[kZGLMetalTextureUnits];
  // 0 none, 1 back faces.
  uint8_t m_cullMode = 0;
  // 0 clockwise, 1 counter-clockwise.
  uint8_t m_frontFaceWinding = 0;
};
