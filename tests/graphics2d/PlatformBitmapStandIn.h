#pragma once
// A platform bitmap without pixels for tests: every drawing call does nothing
// unless a test class overrides it.

#include "graphics2d/ZBitmapPlatform.h"

class PlatformBitmapStandIn : public ZBitmapPlatform {
 public:
  void setGraphicsContext(ZObject*) override {}
  int32_t resize(int64_t, int64_t) override { return 0; }
  int64_t bytesPerPixel() const override { return 4; }
  int64_t bytesPerRow() const override { return 0; }
  uint8_t* rowPointer(int64_t) const override { return nullptr; }
  uint8_t* data() const override { return nullptr; }
  ZIntSize size() const override { return {}; }
  int64_t dataSize() const override { return 0; }

  void setFillColor(ZColor*) override {}
  void setStrokeColor(ZColor*) override {}
  void setColor(ZColor*) override {}
  void setTextOption(int32_t) override {}
  void setLineWidth(float) override {}
  void setLineDash(const float*, int32_t) override {}
  void setTransform(const float*) override {}
  void strokeCircleOutline(float, float, float) override {}
  void fillCircle(float, float, float) override {}
  void strokeCircle(float, float, float) override {}
  void drawLine(float, float, float, float) override {}
  void strokeArc(bool, float, float, float, float, float) override {}
  void fillAndStrokeRect(const ZRect&) override {}
  void fillRect(const ZRect&) override {}
  void strokeRect(const ZRect&) override {}
  void fillRoundedRect(const ZRect&, float) override {}
  void strokeRoundedRect(const ZRect&, float) override {}
  void moveTo(float, float) override {}
  void lineTo(float, float) override {}
  void addCircle(float, float, float) override {}
  void addRect(const ZRect&) override {}
  void addRoundedRect(const ZRect&, float) override {}
  void addArc(bool, float, float, float, float, float) override {}
  void closePath() override {}
  void fillPath() override {}
  void fillPathWithGradient(const ZPoint&, const ZPoint&, ZArray*, const float*) override {}
  void strokePath() override {}
  void resetPath() override {}
  void drawTextInRect(ZString*, ZFont*, int32_t, int32_t, const ZRect&) override {}
  void drawText(ZString*, ZFont*, float, float) override {}
  void drawAttributedText(ZAttributedString*, float, float) override {}
  ZSize suggestedTextSize(ZString*, ZFont*, int32_t, double, double) override { return {}; }
  ZRect textImageBounds(ZString*, ZFont*) override { return {}; }
  void glyphAdvances(ZString*, ZFont*, ZTRawArray<double>&) override {}
  void characterMetrics(uint32_t, ZFont*, int32_t*, float*, int32_t*) override {}
};
