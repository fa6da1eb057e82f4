#pragma once
// Where presented drawables go. The headless sink keeps a copy of the last
// presented picture for tests; a window host would show it instead.

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/ZObject.h"

class MTLTexture;

class MCAPresentationSink : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCAPresentationSink";
  using InterfaceParent = MObject;

  // Called on the thread that committed the command buffer, after its work
  // ran; the texture holds the finished picture.
  virtual void presentTexture(const MTLTexture* texture) = 0;
};

struct CAPresentedImage {
  int64_t width = 0, height = 0;
  // Rows top first, width × 4 bytes each, in the drawable's pixel format.
  std::vector<uint8_t> bytes;
};

class CAHeadlessPresentationSink : public ZObject, public MCAPresentationSink {
 public:
  static constexpr char kClassName[] = "CAHeadlessPresentationSink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CAHeadlessPresentationSink, ZObject, MCAPresentationSink>(this, name);
  }

  void presentTexture(const MTLTexture* texture) override;

  // The last presented picture (empty before the first) and how many were
  // presented.
  CAPresentedImage presentedImage() const;
  int64_t presentCount() const;

 private:
  mutable std::mutex m_mutex;
  CAPresentedImage m_last;
  int64_t m_count = 0;
};
