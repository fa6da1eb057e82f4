#pragma once
// The device's time zone, described in the Windows form that remote desktops
// expect: the IANA name of the system's zone is mapped to a Windows name,
// whose record gives the bias, the names and the daylight-saving rule valid
// when the description is made.
//
// current() makes a new instance of the platform's implementation, or of
// ZTimeZoneGeneric (UTC under "Client Local Time") when there is none.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZTimeZoneRule.h"

class ZString;
class ZTimeZoneInformation;

// The record an RDP client sends (TS_TIME_ZONE_INFORMATION), field by field.
struct ZWindowsTimeZoneRecord {
  int32_t bias;
  // NUL-terminated ASCII, at most 63 characters.
  char standardName[64];
  ZSystemTime standardDate;
  int32_t standardBias;
  char daylightName[64];
  ZSystemTime daylightDate;
  int32_t daylightBias;
};

class ZTimeZone : public ZObject {
 public:
  static constexpr char kClassName[] = "ZTimeZone";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimeZone, ZObject>(this, name); }

  static ZSmartPtr<ZTimeZone> current();

  // The Windows name for an IANA name, tried as it stands and then through
  // the other names tzdata links to the same zone; the empty string when none
  // maps.
  static ZSmartPtr<ZString> windowsNameForIANAName(const ZString* ianaName);

  virtual void fillInformation(ZWindowsTimeZoneRecord* record) const = 0;
  virtual ZSmartPtr<ZString> name() const = 0;
  virtual ZSmartPtr<ZString> displayName() const = 0;
  virtual ZSmartPtr<ZString> standardName() const = 0;
  virtual ZSmartPtr<ZString> daylightName() const = 0;
  virtual int32_t bias() const = 0;

 protected:
  ZTimeZone() = default;

  // Zeroes the record and fills it from the information; the dates and the
  // daylight bias only when there is a rule and the zone has daylight time.
  static void fillRecord(const ZTimeZoneInformation* information, const ZTimeZoneRule* rule,
                         ZWindowsTimeZoneRecord* record);
};
