#include "network/ZProxySettings.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZMutexInline.h"

namespace {

// The installed settings, released when the process ends.
struct CurrentSettings {
  ZMutexInline mutex;
  ZSmartPtr<ZProxySettings> settings;
};

CurrentSettings s_current;

}  // namespace

ZSmartPtr<ZProxySettings> ZProxySettings::current() {
  std::lock_guard lock(s_current.mutex);
  return s_current.settings;
}

void ZProxySettings::setCurrent(ZProxySettings* settings) {
  ZSmartPtr<ZProxySettings> previous;
  {
    std::lock_guard lock(s_current.mutex);
    previous = std::move(s_current.settings);
    s_current.settings.reset(settings);
  }
  // The old settings go outside the lock: their last release may run code.
}

ZSmartPtr<ZProxySettings> ZProxySettings::create(uint64_t index) {
  return ZClassFactory::shared()->createInstanceOf<ZProxySettings>(index);
}
