#include "http/ZHTTPHeader.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/ZEnumerator.h"
#include "foundation/ZStringUTF8.h"

namespace {

const ZSmartPtr<ZString>& contentTypeName() {
  static const ZSmartPtr<ZString>& name = zNeverDestroyed(zString("Content-Type"));
  return name;
}

const ZSmartPtr<ZString>& contentLengthName() {
  static const ZSmartPtr<ZString>& name = zNeverDestroyed(zString("Content-Length"));
  return name;
}

}  // namespace

ZHTTPHeader::ZHTTPHeader() : m_fields(ZMutableDictionary::create()), m_names(ZMutableArray::create()) {}

ZSmartPtr<ZHTTPHeader> ZHTTPHeader::create(const ZDictionary* fields) {
  ZSmartPtr<ZHTTPHeader> header(new ZHTTPHeader());
  if (fields) {
    ZDictionaryIterator keys(fields, true);
    while (ZSmartPtr<ZString> name = keys.nextAs<ZString>()) {
      if (ZSmartPtr<ZString> value = fields->objectForKeyAs<ZString>(name.get()))
        header->setField(name.get(), value.get());
    }
  }
  return header;
}

ZSmartPtr<ZDictionary> ZHTTPHeader::fields() const { return zCast<ZDictionary>(m_fields->copy()); }

ZSmartPtr<ZArray> ZHTTPHeader::names() const { return ZArray::createWithArray(m_names.get()); }

void ZHTTPHeader::setField(const ZString* name, const ZString* value) {
  if (!name || !value) return;
  if (!m_fields->objectForKey(name)) m_names->addObject(const_cast<ZString*>(name));
  m_fields->setObjectForKey(const_cast<ZString*>(value), const_cast<ZString*>(name));
}

void ZHTTPHeader::addField(const ZString* name, const ZString* value) {
  if (!name || !value) return;
  ZSmartPtr<ZString> old = m_fields->objectForKeyAs<ZString>(name);
  if (!old) {
    // A new name, known from the lookup just made: no second one.
    m_names->addObject(const_cast<ZString*>(name));
    m_fields->setObjectForKey(const_cast<ZString*>(value), const_cast<ZString*>(name));
    return;
  }
  ZSmartPtr<ZMutableString> joined = ZMutableString::createWithString(old.get());
  joined->appendUTF8String(", ");
  joined->appendString(value);
  m_fields->setObjectForKey(joined.get(), const_cast<ZString*>(name));
}

ZSmartPtr<ZString> ZHTTPHeader::valueForField(const ZString* name) const {
  if (!name) return nullptr;
  for (uint64_t i = 0; i < m_names->count(); ++i) {
    ZSmartPtr<ZString> key = m_names->objectAtIndexAs<ZString>(i);
    if (key->compareWithOptions(name, kZStringCaseInsensitive) == 0)
      return m_fields->objectForKeyAs<ZString>(key.get());
  }
  return nullptr;
}

ZSmartPtr<ZString> ZHTTPHeader::valueForField(const char* name) const { return valueForField(zString(name).get()); }

ZSmartPtr<ZString> ZHTTPHeader::contentType() const {
  return m_fields->objectForKeyAs<ZString>(contentTypeName().get());
}

void ZHTTPHeader::setContentType(const ZString* value) { setField(contentTypeName().get(), value); }

int64_t ZHTTPHeader::contentLength() const {
  ZSmartPtr<ZString> value = m_fields->objectForKeyAs<ZString>(contentLengthName().get());
  int64_t length = -1;
  if (!value || value->parseInt64(&length, 10) != 0) return -1;
  return length;
}

void ZHTTPHeader::setContentLength(int64_t length) {
  ZSmartPtr<ZMutableString> value = ZMutableString::create();
  value->appendInt64(length);
  setField(contentLengthName().get(), value.get());
}

bool ZHTTPHeader::isSecretField(const ZString* name) {
  // Services name their own credential fields freely (X-Api-Key,
  // X-Auth-Token, X-Session-Id ...), so the name's words decide, not a list
  // of the standard fields.
  static constexpr std::string_view kCredentialWords[] = {"token",    "key",    "secret", "auth",
                                                          "password", "cookie", "session"};
  if (!name) return false;
  std::string lowered = zUTF8(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::any_of(std::begin(kCredentialWords), std::end(kCredentialWords),
                     [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

ZSmartPtr<ZString> ZHTTPHeader::description() const {
  ZSmartPtr<ZMutableString> out = ZMutableString::create();
  for (uint64_t i = 0; i < m_names->count(); ++i) {
    ZSmartPtr<ZString> name = m_names->objectAtIndexAs<ZString>(i);
    out->appendString(name.get());
    out->appendUTF8String(": ");
    if (isSecretField(name.get())) {
      out->appendUTF8String("***");
    } else {
      out->appendString(m_fields->objectForKeyAs<ZString>(name.get()).get());
    }
    out->appendUTF8String("\n");
  }
  return out;
}

ZSmartPtr<ZObject> ZHTTPHeader::mutableCopy() const {
  ZSmartPtr<ZHTTPHeader> copy(new ZHTTPHeader());
  copy->m_fields = zCast<ZMutableDictionary>(m_fields->mutableCopy());
  copy->m_names = ZMutableArray::createWithArray(m_names.get());
  return copy;
}
