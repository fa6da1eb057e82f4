#include "graphics/ZGLStateTransactionEntry.h"

#include <algorithm>

#include "foundation/ZGeometry.h"
#include "foundation/ZNull.h"
#include "foundation/ZNumber.h"
#include "graphics/MGLInterpolatable.h"
#include "graphics/ZGLObject.h"
#include "graphics2d/ZColor.h"

namespace {

ZSmartPtr<ZObject> valueOrNull(ZObject* value) {
  if (value) return ZSmartPtr<ZObject>(value);
  return ZNull::null();
}

void colorChannels(const ZColor* color, float out[4]) {
  out[0] = color->red();
  out[1] = color->green();
  out[2] = color->blue();
  out[3] = color->alpha();
}

}  // namespace

ZGLStateTransactionEntry::ZGLStateTransactionEntry(ZGLObject* target, ZObject* from, ZObject* value, int32_t key)
    : m_target(target), m_fromValue(from), m_value(valueOrNull(value)), m_key(key) {}

ZGLStateTransactionEntry::~ZGLStateTransactionEntry() {
  if (m_target) m_target->forgetAnimation(this);
}

ZSmartPtr<ZGLStateTransactionEntry> ZGLStateTransactionEntry::create(ZGLObject* target, ZObject* value, int32_t key) {
  return ZSmartPtr<ZGLStateTransactionEntry>(new ZGLStateTransactionEntry(target, nullptr, value, key));
}

ZSmartPtr<ZGLStateTransactionEntry> ZGLStateTransactionEntry::createAnimated(ZGLObject* target, ZObject* from,
                                                                             ZObject* to, int32_t key, bool fromCurrent,
                                                                             bool replaceRunning, float duration,
                                                                             float delay) {
  return createAnimatedWithCurve(target, from, to, key, fromCurrent, replaceRunning, ZGLEasingCurve(), duration, delay);
}

ZSmartPtr<ZGLStateTransactionEntry> ZGLStateTransactionEntry::createAnimatedWithCurve(
    ZGLObject* target, ZObject* from, ZObject* to, int32_t key, bool fromCurrent, bool replaceRunning,
    const ZGLEasingCurve& curve, float duration, float delay) {
  ZSmartPtr<ZGLStateTransactionEntry> entry(new ZGLStateTransactionEntry(target, from, to, key));
  entry->m_fromCurrent = fromCurrent;
  entry->m_replaceRunning = replaceRunning;
  entry->m_curve = curve;
  entry->m_duration = duration;
  entry->m_delay = delay;
  return entry;
}

ZSmartPtr<ZGLStateTransactionEntry> ZGLStateTransactionEntry::createRelease(ZObject* platformObject) {
  return ZSmartPtr<ZGLStateTransactionEntry>(new ZGLStateTransactionEntry(nullptr, nullptr, platformObject, 0));
}

void ZGLStateTransactionEntry::setOnTarget(ZObject* value) { m_target->setPropertyValue(value, m_key); }

bool ZGLStateTransactionEntry::complete() {
  setOnTarget(m_value.get());
  m_state = kDone;
  m_target->animationEnded(m_key);
  return true;
}

bool ZGLStateTransactionEntry::step(double now) {
  if (m_key == 0 || !m_target) {
    m_value = nullptr;
    return true;
  }
  if (m_state >= kFinish && m_state <= kDone) return applyState(m_state);

  ZGLStateTransactionEntry* running = m_target->findAnimationForKey(m_key);
  if (m_duration == 0 && m_delay == 0) {
    // An animation re-armed to zero length finds itself listed: it completes
    // rather than wait for itself.
    if (running == this) return complete();
    if (running) {
      if (!m_replaceRunning) return false;
      running->m_state = kDone;
      setOnTarget(m_value.get());
      m_target->animationEnded(m_key);
      return true;
    }
    setOnTarget(m_value.get());
    if (m_fromValue) {
      m_state = kDone;
      m_target->animationEnded(m_key);
    }
    return true;
  }

  if (running && running != this) {
    if (!m_replaceRunning) return false;
    running->rearm(m_fromValue.get(), m_value.get(), m_fromCurrent, m_curve, m_duration, m_delay);
    running->step(now);
    return true;
  }
  m_target->addAnimation(this);
  if (m_startTime == 0) m_startTime = now;
  const double elapsed = now - m_startTime;
  if (m_delay > 0) {
    if (elapsed < m_delay) return false;
    m_delay = 0;
    m_startTime = 0;
    if (m_duration == 0) m_target->animationEnded(m_key);
    return false;
  }
  if (m_fromCurrent) {
    const ZSmartPtr<ZObject> current = m_target->getPropertyValue(m_key);
    m_timeOffset = timeOffsetFromCurrent(m_fromValue.get(), current.get(), m_value.get(), m_duration);
    m_fromCurrent = false;
  }
  if (m_duration > 0) {
    m_progress = (m_timeOffset + static_cast<float>(elapsed)) / m_duration;
    if (m_progress < 1) {
      const ZSmartPtr<ZObject> between = interpolate(m_fromValue.get(), m_value.get(), m_progress);
      setOnTarget(between.get());
      return false;
    }
  } else {
    m_progress = 1;
  }
  return complete();
}

bool ZGLStateTransactionEntry::applyState(int32_t state) {
  if (state < kFinish || state > kDone) return false;
  if (state != kDone && m_target) {
    if (state == kFinish) setOnTarget(m_value.get());
    if (state == kRevert) setOnTarget(m_fromValue.get());
    m_target->animationEnded(m_key);
  }
  m_state = kDone;
  return true;
}

void ZGLStateTransactionEntry::rearm(ZObject* from, ZObject* value, bool fromCurrent, const ZGLEasingCurve& curve,
                                     float duration, float delay) {
  // The new values are taken before the old ones go: the caller may pass
  // this entry's own.
  ZSmartPtr<ZObject> newFrom(from);
  ZSmartPtr<ZObject> newValue = valueOrNull(value);
  m_fromValue = std::move(newFrom);
  m_value = std::move(newValue);
  m_duration = duration;
  m_delay = delay;
  m_fromCurrent = fromCurrent;
  m_curve = curve;
  m_startTime = 0;
  m_progress = 0;
  m_state = kRunning;
}

ZSmartPtr<ZObject> ZGLStateTransactionEntry::value() const {
  if (m_state != kRunning) return nullptr;
  return m_value;
}

float ZGLStateTransactionEntry::clampedProgress() const { return std::clamp(m_progress, 0.0f, 1.0f); }

ZSmartPtr<ZObject> ZGLStateTransactionEntry::interpolate(ZObject* start, ZObject* end, float t) const {
  if (!start) return ZSmartPtr<ZObject>(end);
  if (const ZNumber* from = zCastBorrowed<ZNumber>(start)) {
    const ZNumber* to = zCastBorrowed<ZNumber>(end);
    if (!to) return ZSmartPtr<ZObject>(end);
    return ZNumber::numberWithFloat(m_curve.interpolate(from->floatValue(), to->floatValue(), t));
  }
  if (const ZColor* from = zCastBorrowed<ZColor>(start)) {
    const ZColor* to = zCastBorrowed<ZColor>(end);
    if (!to) return ZSmartPtr<ZObject>(end);
    float a[4];
    float b[4];
    colorChannels(from, a);
    colorChannels(to, b);
    int32_t channels[4];
    for (int i = 0; i < 4; ++i)
      channels[i] = zTruncateToInteger<int32_t>(static_cast<double>(m_curve.interpolate(a[i], b[i], t)));
    return ZColor::create(channels[0], channels[1], channels[2], channels[3]);
  }
  if (MGLInterpolatable* from = zCastBorrowed<MGLInterpolatable>(start)) return from->interpolate(end, m_curve, t);
  return ZSmartPtr<ZObject>(start);
}

float ZGLStateTransactionEntry::timeOffsetFromCurrent(ZObject* start, ZObject* current, ZObject* end,
                                                      float duration) const {
  if (!start || !current || !end) return 0.0f;
  if (zCastBorrowed<ZNumber>(start)) {
    const ZNumber* v = zCastBorrowed<ZNumber>(current);
    const ZNumber* b = zCastBorrowed<ZNumber>(end);
    if (!v || !b) return 0.0f;
    return m_curve.timeOffset(zCastBorrowed<ZNumber>(start)->floatValue(), v->floatValue(), b->floatValue(), duration);
  }
  if (const ZColor* from = zCastBorrowed<ZColor>(start)) {
    const ZColor* at = zCastBorrowed<ZColor>(current);
    const ZColor* to = zCastBorrowed<ZColor>(end);
    if (!at || !to) return 0.0f;
    float a[4];
    float v[4];
    float b[4];
    colorChannels(from, a);
    colorChannels(at, v);
    colorChannels(to, b);
    float largest = m_curve.timeOffset(a[0], v[0], b[0], duration);
    for (int i = 1; i < 4; ++i) largest = std::max(largest, m_curve.timeOffset(a[i], v[i], b[i], duration));
    return largest;
  }
  if (MGLInterpolatable* at = zCastBorrowed<MGLInterpolatable>(current))
    return at->timeOffset(start, end, m_curve, duration);
  return 0.0f;
}
