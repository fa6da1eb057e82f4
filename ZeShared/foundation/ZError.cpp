#include "foundation/ZError.h"

#include "foundation/ZDictionary.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

// Never released: the key lives as long as the program.
ZString* const kZErrorHumanReadableTag = ZString::createWithUTF8String("kZErrorHumanReadableTag").detach();

ZError::ZError(int32_t code, const ZDictionary* info) : m_code(code), m_info(info) {}

ZSmartPtr<ZError> ZError::create(int32_t code, const ZDictionary* info) {
  return ZSmartPtr<ZError>(new ZError(code, info));
}

ZSmartPtr<ZError> ZError::createWithText(ZString* text) {
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  info->setObjectForKey(text, kZErrorHumanReadableTag);
  return create(kZResultFail, info.get());
}

ZSmartPtr<ZString> ZError::humanReadableText() const {
  if (m_info) {
    if (ZSmartPtr<ZString> text = m_info->stringForKey(kZErrorHumanReadableTag)) return text;
  }
  return description();
}

ZSmartPtr<ZString> ZError::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendCFormat("<ZError: %d", m_code);
  if (m_info) text->appendString(m_info->description().get());
  text->appendCharacter(u'>');
  return text;
}
