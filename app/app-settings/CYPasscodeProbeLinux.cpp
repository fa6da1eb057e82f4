#include "app/app-settings/CYPasscodeProbeLinux.h"

#include "foundation/ZClassFactory.h"

namespace {

ZClassRegistration<CYPasscodeProbeLinux> s_registration(CYPasscodeProbe::kClassName);

}  // namespace
