#include "network/ZSocketPoll.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZSocketPoll> ZSocketPoll::create() { return ZClassFactory::shared()->createInstanceOf<ZSocketPoll>(0); }
