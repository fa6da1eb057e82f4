#pragma once
// Turns fingers moving together into pan events for its target: began once
// the first counted finger has moved more than 15 points, changed with every
// touch event after that, ended when the fingers lift or their count leaves
// the limits. Translation and velocity grow downwards on the screen while
// locations grow upwards.
//
// Main thread; the clock of its velocity samples is the engine clock.

#include <cstdint>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZGeometry.h"
#include "graphics/ZGLTouchCountedRecognizer.h"

class ZGLPanRecognizer final : public ZGLTouchCountedRecognizer {
 public:
  static constexpr char kClassName[] = "ZGLPanRecognizer";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGLPanRecognizer, ZGLTouchCountedRecognizer>(this, name); }

  // How far the first finger moves before the pan begins, in points.
  static constexpr double kStartDistance = 15.0;
  // Two fingers whose directions differ by this cosine or less are not
  // panning together.
  static constexpr double kMaximumSpreadCosine = 0.6426;
  // The shortest time between two velocity samples, in seconds.
  static constexpr double kSampleInterval = 1.0 / 60.0;

  static ZSmartPtr<ZGLPanRecognizer> create();

  int32_t priority() override { return 1; }
  int32_t handleTouches(ZGLMultiTouchEvent* event) override;

  // The translation of the last pan event sent.
  const ZPoint& translation() const { return m_translation; }

 private:
  ZGLPanRecognizer() = default;

  // Walks the counted touches: records the start point of each touch seen
  // for the first time, reports the first one's location and displacement,
  // and per axis the larger of the fingers' displacements. False when two
  // fingers move apart in direction or the count is outside the limits.
  bool measureTouches(const ZArray* touches, ZPoint& location, ZPoint& displacement);
  // The first counted touch and the number of counted touches.
  int64_t countTouches(const ZArray* touches, ZPoint& firstLocation) const;
  void sendPan(int32_t state, const ZPoint& location, const ZPoint& velocity);

  std::vector<ZPoint> m_startPoints;
  ZPoint m_lastDisplacement;
  ZPoint m_panStart;
  ZPoint m_translation;
  ZPoint m_velocity;
  double m_sampleTime = 0;
};
