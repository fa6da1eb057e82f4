#pragma once
// The targets of one render pass and what happens to each at its start and
// end. A render encoder takes a copy when it is made.

#include "foundation/ZSmartPtr.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/MTLTypes.h"


struct MTLRenderPassColorAttachmentDescriptor {
  ZSmartPtr<MTLTexture> texture;
  MTLLoadAction loadAction = MTLLoadAction::DontCare;
  MTLStoreAction storeAction = MTLStoreAction::Store;
  MTLClearColor clearColor;
};

struct MTLRenderPassDepthAttachmentDescriptor {
  ZSmartPtr<MTLTexture> texture;
  MTLLoadAction loadAction = MTLLoadAction::DontCare;
  MTLStoreAction storeAction = MTLStoreAction::DontCare;
  double clearDepth = 1.0;
};

struct MTLRenderPassStencilAttachmentDescriptor {
  ZSmartPtr<MTLTexture> texture;
  MTLLoadAction loadAction = MTLLoadAction::DontCare;
  MTLStoreAction storeAction = MTLStoreAction::DontCare;
  uint32_t clearStencil = 0;
};

struct MTLRenderPassDescriptor {
  MTLRenderPassColorAttachmentDescriptor colorAttachment0;
  MTLRenderPassDepthAttachmentDescriptor depthAttachment;
  MTLRenderPassStencilAttachmentDescriptor stencilAttachment;
};
