#include "graphics/ZGLTouch.h"

#include <cmath>

#include "graphics/ZGLEngineClock.h"
#include "graphics/ZGLSceneObject.h"

ZSmartPtr<ZGLTouch> ZGLTouch::create(int32_t phase, double x, double y) {
  return ZSmartPtr<ZGLTouch>(new ZGLTouch(phase, x, y, ZGLEngineClock::now()));
}

ZGLTouch::ZGLTouch(int32_t phase, double x, double y, double startTime)
    : m_location{x, y}, m_startLocation{x, y}, m_startTime(startTime), m_phase(phase) {}

ZGLTouch::~ZGLTouch() = default;

void ZGLTouch::moveTo(double x, double y) {
  m_lastMove = {x - m_location.x, y - m_location.y};
  m_distanceTravelled += static_cast<float>(std::hypot(m_lastMove.x, m_lastMove.y));
  m_location = {x, y};
}

void ZGLTouch::setOwner(ZGLSceneObject* owner) { m_owner.reset(owner); }
