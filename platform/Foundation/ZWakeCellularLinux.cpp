#include "platform/Foundation/ZWakeCellularLinux.h"

#include "foundation/ZClassFactory.h"

namespace {

ZClassRegistration<ZWakeCellularLinux> s_registration(ZWakeCellular::kClassName);

}  // namespace
