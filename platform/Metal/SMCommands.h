#pragma once
// What encoders record and commit runs: render passes with their draws, and
// copies. A pass records each draw as the pieces of state that changed since
// the draw before it, so a steady stream of draws that differ in their
// uniforms alone records a few dozen bytes per draw; running the pass
// replays the changes in order and gives every draw its whole state.

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "foundation/ZSmartPtr.h"
#include "platform/Metal/MTLBuffer.h"
#include "platform/Metal/MTLDescriptors.h"
#include "platform/Metal/MTLRenderPassDescriptor.h"
#include "platform/Metal/MTLRenderPipelineState.h"
#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMShaderABI.h"

struct SMBufferBinding {
  ZSmartPtr<MTLBuffer> buffer;
  int64_t offset = 0;
  // How many bytes from the offset the draw sees; −1: up to the buffer's
  // end. Bytes set on the encoder share a uniform chunk with others, of
  // which a draw sees only its own.
  int64_t length = -1;

  // Where the bytes the draw may read end, never past the buffer's end; the
  // buffer must be there.
  int64_t end() const {
    const int64_t size = buffer->length();
    if (length < 0 || offset < 0 || offset > size || length > size - offset) return size;
    return offset + length;
  }
};

// The encoder's state at a draw. Buffer index 1 of each stage holds the bytes
// the shaders see as their uniforms (SMShaderABI.h).
struct SMDrawState {
  ZSmartPtr<MTLRenderPipelineState> pipeline;
  ZSmartPtr<MTLDepthStencilState> depthStencil;
  std::array<SMBufferBinding, kMTLMaxBufferArguments> vertexBuffers;
  std::array<SMBufferBinding, kMTLMaxBufferArguments> fragmentBuffers;
  std::array<ZSmartPtr<MTLTexture>, kSMFragmentTextureSlots> textures;
  std::array<ZSmartPtr<MTLSamplerState>, kSMFragmentTextureSlots> samplers;
  MTLViewport viewport;
  MTLScissorRect scissor;
  MTLCullMode cullMode = MTLCullMode::None;
  MTLWinding winding = MTLWinding::Clockwise;
};

// A draw spelled out with the whole state it runs with, as passes built by
// hand give them (smRecordDraws).
struct SMDrawCommand {
  SMDrawState state;
  MTLPrimitiveType primitive = MTLPrimitiveType::Triangle;
  // Not indexed: vertices vertexStart … vertexStart + count − 1. Indexed:
  // `count` indices of `indexType` read from indexBuffer at indexBufferOffset.
  int64_t vertexStart = 0;
  int64_t count = 0;
  bool indexed = false;
  ZSmartPtr<MTLBuffer> indexBuffer;
  int64_t indexBufferOffset = 0;
  MTLIndexType indexType = MTLIndexType::UInt16;
};

// How a draw faces: what setCullMode and setFrontFacingWinding set.
struct SMFacing {
  MTLCullMode cullMode = MTLCullMode::None;
  MTLWinding winding = MTLWinding::Clockwise;
};

struct SMBufferChange {
  // Of the vertex stage, else of the fragment stage.
  bool vertex = true;
  uint8_t index = 0;
  SMBufferBinding binding;
};

struct SMTextureChange {
  uint8_t index = 0;
  ZSmartPtr<MTLTexture> texture;
};

struct SMSamplerChange {
  uint8_t index = 0;
  ZSmartPtr<MTLSamplerState> sampler;
};

// The index buffer of the indexed draws after it.
struct SMIndexBufferChange {
  ZSmartPtr<MTLBuffer> buffer;
};

// One piece of the state, set for the draws after it.
using SMStateChange =
    std::variant<ZSmartPtr<MTLRenderPipelineState>, ZSmartPtr<MTLDepthStencilState>, SMBufferChange, SMTextureChange,
                 SMSamplerChange, MTLViewport, MTLScissorRect, SMFacing, SMIndexBufferChange>;

// A recorded draw: the pass's changes up to changesEnd (from where the draw
// before it stopped) apply first; an indexed draw reads the index buffer
// they leave set. The first draw of a pass starts from SMDrawState{} and no
// index buffer.
struct SMDraw {
  uint32_t changesEnd = 0;
  MTLPrimitiveType primitive = MTLPrimitiveType::Triangle;
  bool indexed = false;
  MTLIndexType indexType = MTLIndexType::UInt16;
  int64_t vertexStart = 0;
  int64_t count = 0;
  int64_t indexBufferOffset = 0;
};

struct SMRenderPass {
  MTLRenderPassDescriptor descriptor;
  std::vector<SMStateChange> changes;
  std::vector<SMDraw> draws;
  // The chunks the bytes set on the encoder were copied into.
  std::vector<ZSmartPtr<MTLBuffer>> uniformChunks;
};

struct SMBlitCopy {
  ZSmartPtr<MTLTexture> source;
  MTLOrigin sourceOrigin;
  MTLSize sourceSize;
  ZSmartPtr<MTLBuffer> destination;
  int64_t destinationOffset = 0;
  int64_t destinationBytesPerRow = 0;
  int64_t destinationBytesPerImage = 0;
};

using SMCommand = std::variant<SMRenderPass, SMBlitCopy>;

// Makes the draws the pass's whole list, in place of any it held, each
// recorded as the changes from the one before, as an encoder records them.
void smRecordDraws(SMRenderPass& pass, const std::vector<SMDrawCommand>& draws);

// Runs a pass: the load actions (Clear fills the attachment with its clear
// value; Load and DontCare keep what it holds), then every draw in order.
// Bands of rows may run on several threads (smRasterThreads()), each pixel
// owned by one thread, so the bytes do not depend on the thread count.
void smExecuteRenderPass(const SMRenderPass& pass);
