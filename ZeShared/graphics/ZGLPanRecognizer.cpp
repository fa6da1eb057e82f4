#include "graphics/ZGLPanRecognizer.h"

#include <cmath>

#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLHiLevelEvent.h"
#include "graphics/ZGLMultiTouchEvent.h"
#include "graphics/ZGLSceneObject.h"
#include "graphics/ZGLTouch.h"

namespace {

// The touches' y grows upwards, a pan's downwards.
ZPoint screenDisplacement(const ZPoint& from, const ZPoint& to) { return {to.x - from.x, from.y - to.y}; }

double length(const ZPoint& vector) { return std::hypot(vector.x, vector.y); }

}  // namespace

ZSmartPtr<ZGLPanRecognizer> ZGLPanRecognizer::create() { return ZSmartPtr<ZGLPanRecognizer>(new ZGLPanRecognizer()); }

bool ZGLPanRecognizer::measureTouches(const ZArray* touches, ZPoint& location, ZPoint& displacement) {
  displacement = {};
  ZPoint first;
  uint64_t counted = 0;
  for (uint64_t t = 0; t < touches->count(); ++t) {
    const ZGLTouch* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(t));
    if (!countsTouch(touch)) continue;
    if (m_startPoints.size() <= counted) {
      // Seen for the first time: where it stands now is where it started.
      m_startPoints.push_back(touch->location());
      ++counted;
      continue;
    }
    const ZPoint moved = screenDisplacement(m_startPoints[counted], touch->location());
    if (counted == 0) {
      location = touch->location();
      first = moved;
      displacement = moved;
      counted = 1;
      continue;
    }
    const double firstLength = length(first);
    const double movedLength = length(moved);
    if (firstLength != 0 && movedLength != 0 &&
        (first.x * moved.x + first.y * moved.y) / (firstLength * movedLength) <= kMaximumSpreadCosine)
      return false;
    if (std::fabs(displacement.x) < std::fabs(moved.x)) displacement.x = moved.x;
    if (std::fabs(displacement.y) < std::fabs(moved.y)) displacement.y = moved.y;
    ++counted;
  }
  if (countAllowed(static_cast<int64_t>(counted))) return true;
  displacement = {};
  return false;
}

int64_t ZGLPanRecognizer::countTouches(const ZArray* touches, ZPoint& firstLocation) const {
  int64_t counted = 0;
  for (uint64_t t = 0; t < touches->count(); ++t) {
    const ZGLTouch* touch = zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(t));
    if (!countsTouch(touch)) continue;
    if (counted == 0) firstLocation = touch->location();
    ++counted;
  }
  return counted;
}

void ZGLPanRecognizer::sendPan(int32_t state, const ZPoint& location, const ZPoint& velocity) {
  ZGLSceneObject* node = target();
  if (!node) return;
  const ZSmartPtr<ZGLPanEvent> event =
      ZGLPanEvent::create(state, static_cast<int64_t>(m_startPoints.size()), location.x, location.y, m_translation.x,
                          m_translation.y, velocity.x, velocity.y);
  node->handleHiLevelEvent(event.get());
}

int32_t ZGLPanRecognizer::handleTouches(ZGLMultiTouchEvent* event) {
  if (!event) return m_state;
  const ZArray* touches = event->touches();
  const bool allEnded = event->allTouchesEnded();
  switch (m_state) {
    case kStatePossible: {
      if (allEnded) break;
      m_startPoints.clear();
      ZPoint unused;
      m_state = measureTouches(touches, unused, m_lastDisplacement) ? kStateTracking : kStateFailed;
      break;
    }
    case kStateTracking: {
      if (allEnded) {
        m_state = kStatePossible;
        break;
      }
      ZPoint location;
      ZPoint displacement;
      if (!measureTouches(touches, location, displacement)) {
        m_state = kStateFailed;
        break;
      }
      if (length(displacement) <= kStartDistance) break;
      m_state = kStateRecognized;
      m_sampleTime = ZGLEngineClock::now();
      m_panStart = location;
      m_velocity = {};
      // A pan that ends before any change has moved nowhere yet; the last
      // pan's translation must not leak into its ended event.
      m_translation = {};
      sendPan(ZGLHiLevelEvent::kStateBegan, m_panStart, {});
      break;
    }
    case kStateRecognized: {
      if (allEnded) {
        m_state = kStatePossible;
        // Where the last finger lifted; an event without touches ends where
        // the pan's first finger started.
        const ZGLTouch* first =
            touches->count() > 0 ? zCastBorrowed<ZGLTouch>(touches->objectAtIndexNoRetain(0)) : nullptr;
        sendPan(ZGLHiLevelEvent::kStateEnded, first ? first->location() : m_startPoints.front(), {});
        break;
      }
      ZPoint current;
      if (!countAllowed(countTouches(touches, current))) {
        m_state = kStatePossible;
        sendPan(ZGLHiLevelEvent::kStateEnded, m_startPoints.front(), {});
        break;
      }
      const double now = ZGLEngineClock::now();
      const double elapsed = now - m_sampleTime;
      if (elapsed > kSampleInterval) {
        const ZPoint total = screenDisplacement(m_startPoints.front(), current);
        m_velocity = {std::trunc(total.x - m_lastDisplacement.x) / elapsed,
                      std::trunc(total.y - m_lastDisplacement.y) / elapsed};
        m_sampleTime = now;
        m_lastDisplacement = total;
      }
      m_translation = screenDisplacement(m_panStart, current);
      sendPan(ZGLHiLevelEvent::kStateChanged, current, m_velocity);
      break;
    }
    case kStateFailed:
      if (allEnded) m_state = kStatePossible;
      break;
  }
  return m_state;
}
