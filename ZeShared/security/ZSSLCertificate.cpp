#include "security/ZSSLCertificate.h"

#include "foundation/ZAllocation.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"

ZSmartPtr<ZString> ZSSLCertificate::fingerprintText() const {
  const ZSmartPtr<ZData> digest = fingerprint();
  if (!digest) return nullptr;
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  const uint8_t* bytes = digest->bytes();
  for (uint64_t i = 0; i < digest->length(); ++i) {
    if (text->length() > 0) text->appendCharacter(u':');
    char16_t pair[2];
    zHexByteToUTF16(bytes[i], pair, false);
    text->appendCharacters(pair, 2);
  }
  return text;
}
