#include "security/ZCRC.h"

#include "foundation/ZClassFactory.h"

namespace {

ZClassRegistration<ZCRC> s_registration;

}  // namespace
