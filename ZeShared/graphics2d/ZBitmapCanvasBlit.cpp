#include "graphics2d/ZBitmapCanvas.h"

void ZBitmapCanvas::copyRect(const ZIntRect& source, int64_t x, int64_t y) {
  (void)source;
  (void)x;
  (void)y;
}

void ZBitmapCanvas::copyBlock8x8(int64_t sourceX, int64_t sourceY, int64_t x, int64_t y) {
  (void)sourceX;
  (void)sourceY;
  (void)x;
  (void)y;
}

void ZBitmapCanvas::drawBitmap(ZBitmap* source, int64_t x, int64_t y) {
  (void)source;
  (void)x;
  (void)y;
}

void ZBitmapCanvas::drawBitmapScaled(ZBitmap* source, const ZIntRect& sourceRect, const ZIntRect& destinationRect) {
  (void)source;
  (void)sourceRect;
  (void)destinationRect;
}

void ZBitmapCanvas::drawBitmapStretched(ZBitmap* source, double left, double top, double centerWidth,
                                        double centerHeight) {
  (void)source;
  (void)left;
  (void)top;
  (void)centerWidth;
  (void)centerHeight;
}
