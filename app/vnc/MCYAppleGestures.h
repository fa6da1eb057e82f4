#pragma once
// Trackpad gestures for an Apple Screen Sharing server that announced them
// (feature bit 23). Each operation sends one gesture message of its subtype
// with the arguments carried through unchanged; the meaning of the numbers is
// the server's. Every operation but supportsGestures answers -1504 while the
// session reconnects and -1 when the server has no gestures.

#include <cstdint>

#include "foundation/ZObject.h"

class MCYAppleGestures : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYAppleGestures";
  using InterfaceParent = MObject;

  virtual bool supportsGestures() = 0;
  virtual int32_t sendAppleGesture1(int32_t a, int16_t b, int16_t c) = 0;
  virtual int32_t sendAppleGesture7(int16_t a, int16_t b) = 0;
  virtual int32_t sendAppleGesture3(int16_t a, int16_t b, double value) = 0;
  // Written a, b, the six floats, c, d, e, f.
  virtual int32_t sendAppleGesture6(int32_t a, int32_t b, int32_t c, int32_t d, int16_t e, int16_t f, float f1,
                                    float f2, float f3, float f4, float f5, float f6) = 0;
  virtual int32_t sendAppleGesture5(int16_t a, int16_t b, double value) = 0;
  // Written the floats first.
  virtual int32_t sendAppleGesture8(int32_t a, int32_t b, int32_t c, int16_t d, int16_t e, float f1, float f2,
                                    float f3) = 0;
  virtual int32_t sendAppleGesture11(int16_t a, int16_t b, int16_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                     int64_t h, int64_t i, int64_t j, int32_t k) = 0;
  virtual int32_t sendAppleGesture4(int16_t a, int16_t b) = 0;
  virtual int32_t sendAppleGesture2(int32_t a, int16_t b, int16_t c) = 0;

 protected:
  MCYAppleGestures() = default;
};
