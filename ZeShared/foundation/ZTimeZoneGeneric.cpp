#include "foundation/ZTimeZoneGeneric.h"

#include "foundation/ZString.h"
#include "foundation/ZTimeZoneInformation.h"

ZTimeZoneGeneric::ZTimeZoneGeneric() : m_information(ZTimeZoneInformation::createForWindowsName(nullptr)) {}

ZSmartPtr<ZTimeZoneGeneric> ZTimeZoneGeneric::create() { return ZSmartPtr<ZTimeZoneGeneric>(new ZTimeZoneGeneric()); }

void ZTimeZoneGeneric::fillInformation(ZWindowsTimeZoneRecord* record) const {
  fillRecord(m_information.get(), nullptr, record);
}

ZSmartPtr<ZString> ZTimeZoneGeneric::name() const { return ZString::createWithUTF8String("Client Time Zone"); }

ZSmartPtr<ZString> ZTimeZoneGeneric::displayName() const { return ZSmartPtr<ZString>(m_information->displayName()); }

ZSmartPtr<ZString> ZTimeZoneGeneric::standardName() const { return ZSmartPtr<ZString>(m_information->standardName()); }

ZSmartPtr<ZString> ZTimeZoneGeneric::daylightName() const { return ZSmartPtr<ZString>(m_information->daylightName()); }
