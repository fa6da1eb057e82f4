#pragma once
// A list of render passes and copies. Encoders record into it; `commit` runs
// everything at once on the committing thread, in encoding order, then shows
// the drawables given to `presentDrawable`, then calls the completion
// handlers in the order they were added. `waitUntilCompleted` therefore never
// waits.

#include <functional>
#include <string>
#include <vector>

#include "foundation/ZObject.h"
#include "platform/Metal/SMCommandStore.h"
#include "platform/Metal/SMCommands.h"

class MTLBlitCommandEncoder;
class MTLDrawable;
class MTLRenderCommandEncoder;
struct MTLRenderPassDescriptor;

enum class MTLCommandBufferStatus : uint32_t { NotEnqueued, Committed, Completed };

class MTLCommandBuffer : public ZObject {
 public:
  static constexpr char kClassName[] = "MTLCommandBuffer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<MTLCommandBuffer, ZObject>(this, name); }

  using CompletedHandler = std::function<void(MTLCommandBuffer*)>;

  // Records into the store's memory and hands it back once it has run; a
  // buffer given none has a store of its own.
  explicit MTLCommandBuffer(SMCommandStore* store = nullptr);

  const std::string& label() const { return m_label; }
  void setLabel(std::string label) { m_label = std::move(label); }

  // Null when another encoder of this buffer is still open, the buffer was
  // committed, the pass has no attachment, or its attachments differ in size.
  ZSmartPtr<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(const MTLRenderPassDescriptor& descriptor);
  // Null when another encoder is still open or the buffer was committed.
  ZSmartPtr<MTLBlitCommandEncoder> blitCommandEncoder();

  void presentDrawable(MTLDrawable* drawable);
  void addCompletedHandler(CompletedHandler handler);
  // Ends an encoder left open, then runs the buffer (see above). A second
  // commit does nothing.
  void commit();
  void waitUntilCompleted() {}
  MTLCommandBufferStatus status() const { return m_status; }

  // Borrowed: where the encoders take their draw lists and uniform chunks.
  SMCommandStore* commandStore() const { return m_store.get(); }
  // What the encoders hand over when they end.
  void appendCommand(SMCommand command);
  void encoderEnded();

 private:
  ZSmartPtr<SMCommandStore> m_store;
  std::string m_label;
  MTLCommandBufferStatus m_status = MTLCommandBufferStatus::NotEnqueued;
  // The encoder still recording, borrowed: an encoder ends itself at the
  // latest when it is destroyed.
  ZObject* m_openEncoder = nullptr;
  std::vector<SMCommand> m_commands;
  std::vector<ZSmartPtr<ZObject>> m_drawables;
  std::vector<CompletedHandler> m_handlers;
};
