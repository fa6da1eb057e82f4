#include "security/ZPasswordStrength.h"

#include <zxcvbn.h>

#include "foundation/ZString.h"

double syncPasswordStrengthBits(const ZString* password) {
  if (!password || password->length() == 0) return 0;
  const char* text = password->utf8String();
  return text ? ZxcvbnMatch(text, nullptr, nullptr) : 0;
}
