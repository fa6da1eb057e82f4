#pragma once
// The application's translations. Each language has its table among the
// bundled resources, "<language>.lproj/Localizable.strings": a binary
// property list whose dictionary maps the English text, which is the key, to
// the translation. The layout is the one the application's bundles use on
// every platform, so the same tables serve here.
//
// The user's language comes from the environment as the C library reads it
// for messages: LANGUAGE (a colon-separated list), unless the locale chosen
// by LC_ALL, LC_MESSAGES or LANG is "C" or "POSIX", in which case everything
// stays in English; otherwise that locale. "de_AT.UTF-8" asks for "de_AT",
// then "de".

#include <string>
#include <vector>

#include "foundation/ZObject.h"

class ZDictionary;
class ZResourceLoader;
class ZString;

class ZLocalization : public ZObject {
 public:
  static constexpr char kClassName[] = "ZLocalization";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZLocalization, ZObject>(this, name); }

  // The one ZString::localized reads: the platform's resources and the
  // environment's languages, loaded on first use.
  static ZSmartPtr<ZLocalization> shared();
  // The table of the first language that has a readable one; without any,
  // a localization that answers every key with itself.
  static ZSmartPtr<ZLocalization> load(ZResourceLoader* loader, const std::vector<std::string>& languages);
  // The languages to try, best first (see the top of this file).
  static std::vector<std::string> preferredLanguages();

  // The translation, or the key itself when the table has none (or a value
  // that is not text).
  ZSmartPtr<ZString> textForKey(const ZString* key) const;
  // The language whose table was found; empty when none was.
  const std::string& language() const { return m_language; }

 private:
  ZLocalization(ZSmartPtr<ZDictionary> table, std::string language);
  ~ZLocalization() override;

  ZSmartPtr<ZDictionary> m_table;
  std::string m_language;
};
