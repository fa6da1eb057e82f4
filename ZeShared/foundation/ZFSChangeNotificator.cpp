#include "foundation/ZFSChangeNotificator.h"

#include <mutex>

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"

ZSmartPtr<ZFSChangeNotificator> ZFSChangeNotificator::create() {
  return ZClassFactory::shared()->createInstanceOf<ZFSChangeNotificator>();
}

ZFSChangeNotificator::~ZFSChangeNotificator() = default;

void ZFSChangeNotificator::setPath(const ZString* path) {
  // The old path is released after the mutex.
  ZSmartPtr<ZString> replaced(const_cast<ZString*>(path));
  std::lock_guard lock(m_mutex);
  std::swap(m_path, replaced);
}

ZSmartPtr<ZString> ZFSChangeNotificator::path() const {
  std::lock_guard lock(m_mutex);
  return m_path;
}
