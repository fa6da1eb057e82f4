#include "security/ZSecureWipe.h"

#include <cstring>

#include "foundation/ZData.h"

void zWipeBytes(void* bytes, size_t length) {
  if (bytes && length) explicit_bzero(bytes, length);
}

void zWipeData(ZMutableData* data) {
  if (data) zWipeBytes(data->mutableBytes(), data->capacity());
}

void zWipeData(const ZData* data) {
  if (data) zWipeBytes(const_cast<uint8_t*>(data->bytes()), data->length());
}
