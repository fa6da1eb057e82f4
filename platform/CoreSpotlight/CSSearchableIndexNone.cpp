#include "platform/CoreSpotlight/CSSearchableIndexNone.h"

#include "foundation/ZClassFactory.h"

namespace {
const ZClassRegistration<CSSearchableIndexNone> s_registration(CSSearchableIndex::kClassName);
}  // namespace

void CSSearchableIndexNone::deleteAllSearchableItems(Completion completion) {
  if (completion) completion(kErrorNotAvailable);
}

void CSSearchableIndexNone::indexSearchableItems(std::vector<CSSearchableItem>, Completion completion) {
  if (completion) completion(kErrorNotAvailable);
}
