#include "platform/Metal/MTLCommandBuffer.h"

#include <type_traits>

#include "platform/Metal/MTLBlitCommandEncoder.h"
#include "platform/Metal/MTLDrawable.h"
#include "platform/Metal/MTLRenderCommandEncoder.h"
#include "platform/Metal/MTLRenderPassDescriptor.h"
#include "platform/Metal/SMBlit.h"

namespace {

// Whether the pass has an attachment and all its attachments have one size.
bool passTargetsFit(const MTLRenderPassDescriptor& descriptor) {
  const MTLTexture* textures[] = {descriptor.colorAttachment0.texture.get(), descriptor.depthAttachment.texture.get(),
                                  descriptor.stencilAttachment.texture.get()};
  const MTLTexture* first = nullptr;
  for (const MTLTexture* texture : textures) {
    if (!texture) continue;
    if (!first) {
      first = texture;
    } else if (texture->width() != first->width() || texture->height() != first->height()) {
      return false;
    }
  }
  return first != nullptr;
}

}  // namespace

MTLCommandBuffer::MTLCommandBuffer(SMCommandStore* store)
    : m_store(store ? ZSmartPtr<SMCommandStore>(store) : zNew<SMCommandStore>()) {}

ZSmartPtr<MTLRenderCommandEncoder> MTLCommandBuffer::renderCommandEncoderWithDescriptor(
    const MTLRenderPassDescriptor& descriptor) {
  if (m_openEncoder || m_status != MTLCommandBufferStatus::NotEnqueued || !passTargetsFit(descriptor)) return nullptr;
  ZSmartPtr<MTLRenderCommandEncoder> encoder = zNew<MTLRenderCommandEncoder>(this, descriptor);
  m_openEncoder = encoder.get();
  return encoder;
}

ZSmartPtr<MTLBlitCommandEncoder> MTLCommandBuffer::blitCommandEncoder() {
  if (m_openEncoder || m_status != MTLCommandBufferStatus::NotEnqueued) return nullptr;
  ZSmartPtr<MTLBlitCommandEncoder> encoder = zNew<MTLBlitCommandEncoder>(this);
  m_openEncoder = encoder.get();
  return encoder;
}

void MTLCommandBuffer::presentDrawable(MTLDrawable* drawable) {
  if (!drawable || m_status != MTLCommandBufferStatus::NotEnqueued) return;
  m_drawables.emplace_back(drawable->primaryObject());
}

void MTLCommandBuffer::addCompletedHandler(CompletedHandler handler) {
  if (!handler) return;
  // The work of a completed buffer has run, so the handler may run now.
  if (m_status == MTLCommandBufferStatus::Completed) {
    ZSmartPtr<MTLCommandBuffer> self(this);
    handler(this);
    return;
  }
  m_handlers.push_back(std::move(handler));
}

void MTLCommandBuffer::commit() {
  if (m_status != MTLCommandBufferStatus::NotEnqueued) return;
  // A handler may let go of the last reference to the buffer.
  ZSmartPtr<MTLCommandBuffer> self(this);
  if (m_openEncoder) {
    if (auto* render = zCastBorrowed<MTLRenderCommandEncoder>(m_openEncoder)) {
      render->endEncoding();
    } else if (auto* blit = zCastBorrowed<MTLBlitCommandEncoder>(m_openEncoder)) {
      blit->endEncoding();
    }
  }
  m_status = MTLCommandBufferStatus::Committed;
  {
    std::vector<SMCommand> commands = std::move(m_commands);
    for (SMCommand& command : commands) {
      std::visit(
          [this](auto& work) {
            if constexpr (std::is_same_v<std::decay_t<decltype(work)>, SMRenderPass>) {
              smExecuteRenderPass(work);
              m_store->recycle(std::move(work));
            } else {
              smExecuteBlitCopy(work);
            }
          },
          command);
    }
  }
  {
    std::vector<ZSmartPtr<ZObject>> drawables = std::move(m_drawables);
    for (const ZSmartPtr<ZObject>& drawable : drawables) zCastBorrowed<MTLDrawable>(drawable.get())->present();
  }
  m_status = MTLCommandBufferStatus::Completed;
  std::vector<CompletedHandler> handlers = std::move(m_handlers);
  for (CompletedHandler& handler : handlers) handler(this);
}

void MTLCommandBuffer::appendCommand(SMCommand command) { m_commands.push_back(std::move(command)); }

void MTLCommandBuffer::encoderEnded() { m_openEncoder = nullptr; }
