#pragma once
// The interfaces of bitmaps that are more than plain memory: platform bitmaps
// with vector drawing, and bitmaps whose pixels must not be written in place.

#include "graphics2d/MBitmapDrawing.h"
#include "graphics2d/ZBitmap.h"

// A platform bitmap registers under this name (priority 1) and is created by
// ZBitmap::createPlatform; it also answers the cast to MBitmapDrawing.
class ZBitmapPlatform : public ZBitmap, public MBitmapDrawing {
 public:
  static constexpr char kClassName[] = "ZBitmapPlatform";
  void* castTo(ZClassName name) override { return zCastChain<ZBitmapPlatform, ZBitmap, MBitmapDrawing>(this, name); }

  // The engine's graphics context, or null.
  virtual void setGraphicsContext(ZObject* context) = 0;

 protected:
  ZBitmapPlatform() = default;
};

// A bitmap whose pixel memory must not be written in place: the canvas writes
// into a scratch copy and hands the whole new picture over.
class MBitmapReadOnly : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MBitmapReadOnly";
  using InterfaceParent = MObject;

  // `data` holds height rows of bytesPerRow bytes; it stays the caller's.
  virtual void replacePixels(const void* data, int64_t width, int64_t height, int64_t bytesPerRow) = 0;
};
