#include "platform/CoreSpotlight/CSSearchableIndex.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<CSSearchableIndex> CSSearchableIndex::defaultSearchableIndex() {
  return ZClassFactory::shared()->sharedInstanceOf<CSSearchableIndex>();
}
