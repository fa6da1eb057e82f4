#pragma once
// What a property value class answers to take part in animations: the value
// between itself and an end value, and how far along a run it stands.

#include "foundation/ZObject.h"

struct ZGLEasingCurve;

class MGLInterpolatable : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MGLInterpolatable";
  using InterfaceParent = MObject;

  // A new value of this class between this start value and the end value at
  // progress t along the curve. An end value of another class is given back
  // as it is: values of different kinds do not mix.
  virtual ZSmartPtr<ZObject> interpolate(ZObject* end, const ZGLEasingCurve& curve, float t) = 0;
  // Called on a property's current value: the seconds an animation of that
  // duration from start to end has already covered (the largest over the
  // components); 0 when start or end is of another class.
  virtual float timeOffset(ZObject* start, ZObject* end, const ZGLEasingCurve& curve, float duration) = 0;
};
