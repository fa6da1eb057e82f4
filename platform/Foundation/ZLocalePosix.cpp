#include "platform/Foundation/ZLocalePosix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZLocalization.h"
#include "foundation/ZString.h"

namespace {

ZClassRegistration<ZLocalePosix> s_registration(ZLocale::kClassName);

}  // namespace

ZSmartPtr<ZString> ZLocalePosix::preferredLanguage() {
  const std::vector<std::string> languages = ZLocalization::preferredLanguages();
  std::string tag = languages.empty() ? "en" : languages.front();
  std::replace(tag.begin(), tag.end(), '_', '-');
  return ZString::createWithUTF8String(tag.c_str());
}
