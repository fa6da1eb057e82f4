#include "foundation/ZResourceLoaderXDG.h"

#include <string>
#include <string_view>

#include "foundation/ZClassFactory.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZString.h"
#include "foundation/ZSystemDirectories.h"

namespace {

ZClassRegistration<ZResourceLoaderXDG> s_registration(ZResourceLoader::kClassName);

// Whether every component of the relative name is a plain name.
bool staysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    const std::string_view component(name.data() + start, (slash == std::string::npos ? name.size() : slash) - start);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

ZSmartPtr<ZString> ZResourceLoaderXDG::pathForResource(const ZString* name) {
  std::string bytes;
  if (!zFileSystemPath(name, &bytes) || !staysInside(bytes)) return nullptr;
  ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ZSmartPtr<ZString> folder = directories ? directories->resourcesDirectory() : nullptr;
  if (!folder) return nullptr;
  ZSmartPtr<ZString> path = folder->stringByAppendingString(name);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  return manager && manager->fileExistsAtPath(path.get(), nullptr) ? path : nullptr;
}
