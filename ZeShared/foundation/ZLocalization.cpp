#include "foundation/ZLocalization.h"

#include <cstdlib>
#include <string_view>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZString.h"

namespace {

constexpr char kTableName[] = ".lproj/Localizable.strings";

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "de_AT.UTF-8@euro" gives "de_AT" and "de", each once.
void addLanguage(std::string_view locale, std::vector<std::string>* languages) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  const auto add = [languages](std::string_view language) {
    if (language.empty()) return;
    for (const std::string& present : *languages) {
      if (present == language) return;
    }
    languages->emplace_back(language);
  };
  add(locale);
  add(locale.substr(0, locale.find('_')));
}

}  // namespace

ZLocalization::ZLocalization(ZSmartPtr<ZDictionary> table, std::string language)
    : m_table(std::move(table)), m_language(std::move(language)) {}

ZLocalization::~ZLocalization() = default;

ZSmartPtr<ZLocalization> ZLocalization::shared() {
  static ZLocalization* const localization =
      load(ZClassFactory::shared()->createInstanceOf<ZResourceLoader>().get(), preferredLanguages()).detach();
  return ZSmartPtr<ZLocalization>(localization);
}

ZSmartPtr<ZLocalization> ZLocalization::load(ZResourceLoader* loader, const std::vector<std::string>& languages) {
  for (const std::string& language : languages) {
    if (!loader) break;
    ZSmartPtr<ZString> name = ZString::createWithUTF8String((language + kTableName).c_str());
    ZSmartPtr<ZData> bytes = name ? loader->dataForResource(name.get()) : nullptr;
    // A table that is missing or unreadable is passed over for the next
    // language.
    if (ZSmartPtr<ZDictionary> table = zCast<ZDictionary>(ZPropertyList::readBinaryData(bytes.get()))) {
      return ZSmartPtr<ZLocalization>(new ZLocalization(std::move(table), language));
    }
  }
  return ZSmartPtr<ZLocalization>(new ZLocalization(nullptr, ""));
}

std::vector<std::string> ZLocalization::preferredLanguages() {
  std::string locale = environment("LC_ALL");
  if (locale.empty()) locale = environment("LC_MESSAGES");
  if (locale.empty()) locale = environment("LANG");
  std::vector<std::string> languages;
  if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return languages;
  const std::string list = environment("LANGUAGE");
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    addLanguage(std::string_view(list).substr(start, end - start), &languages);
    start = end + 1;
  }
  if (languages.empty()) addLanguage(locale, &languages);
  return languages;
}

ZSmartPtr<ZString> ZLocalization::textForKey(const ZString* key) const {
  if (!key) return nullptr;
  if (m_table) {
    if (ZSmartPtr<ZString> text = m_table->stringForKey(key)) return text;
  }
  return zCopyAs<ZString>(key);
}

ZSmartPtr<ZString> ZString::localized(const char* key) {
  ZSmartPtr<ZString> text = createWithUTF8String(key);
  return text ? ZLocalization::shared()->textForKey(text.get()) : nullptr;
}

ZSmartPtr<ZString> ZString::localized(const char* key, const char*) { return localized(key); }
