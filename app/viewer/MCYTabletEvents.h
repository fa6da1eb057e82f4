#pragma once
// A session that takes pen input as tablet events (VELA): the viewer sends
// the pencil's arrival and departure as proximity records and every sample
// of a stroke as a point record. Records are in-memory; the connection
// encodes them for its peer.

#include <cstdint>

#include "foundation/ZObject.h"

// Which optional fields of a record are filled.
inline constexpr uint32_t kCYTabletPositionPresent = 0x80;
inline constexpr uint32_t kCYTabletTiltYPresent = 0x10;
inline constexpr uint32_t kCYTabletTiltXPresent = 0x08;
inline constexpr uint32_t kCYTabletPressurePresent = 0x04;

struct CYTabletProximity {
  double time = 0;  // seconds since 1 January 2001
  uint8_t entering = 0;
  uint64_t reserved = 0;
  uint32_t flags = 0;
  uint16_t unnamed = 0;
  double x = 0;
  double y = 0;
};

struct CYTabletPoint {
  double time = 0;  // seconds since 1 January 2001
  double x = 0;
  double y = 0;
  uint64_t reserved = 0;
  uint32_t flags = 0;
  uint16_t unnamed = 0;
  uint8_t touching = 0;
  uint16_t touchingAgain = 0;  // the same value as touching
  double tiltX = 0;
  double tiltY = 0;
  double pressure = 0;
};

class MCYTabletEvents : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYTabletEvents";
  using InterfaceParent = MObject;

  // Result codes of the senders.
  static constexpr int32_t kResultNotAccepted = -120;

  virtual bool isTabletSupported() = 0;
  virtual int32_t sendTabletPoint(const CYTabletPoint& point) = 0;
  virtual int32_t sendTabletProximity(const CYTabletProximity& proximity) = 0;
};
