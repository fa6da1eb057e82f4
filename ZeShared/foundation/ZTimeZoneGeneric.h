#pragma once
// The time zone when the platform names none: the default record (UTC,
// "Client Local Time", no daylight time) under the name "Client Time Zone".

#include "foundation/ZTimeZone.h"

class ZTimeZoneGeneric : public ZTimeZone {
 public:
  static constexpr char kClassName[] = "ZTimeZoneGeneric";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZTimeZoneGeneric, ZTimeZone>(this, name); }

  static ZSmartPtr<ZTimeZoneGeneric> create();

  void fillInformation(ZWindowsTimeZoneRecord* record) const override;
  ZSmartPtr<ZString> name() const override;
  ZSmartPtr<ZString> displayName() const override;
  ZSmartPtr<ZString> standardName() const override;
  ZSmartPtr<ZString> daylightName() const override;
  int32_t bias() const override { return m_bias; }

 private:
  ZTimeZoneGeneric();

  const ZSmartPtr<ZTimeZoneInformation> m_information;
  const int32_t m_bias = 0;
};
