#include "http/ZCloudKeyValueStore.h"

#include "foundation/ZString.h"

namespace {

ZString* makeConstant(const char* text) { return ZString::createWithUTF8String(text).detach(); }

}  // namespace

ZString* const kZCloudKeyValueStoreDidChangeExternallyNotification =
    makeConstant("ZCloudKeyValueStoreDidChangeExternallyNotification");
ZString* const kZCloudKeyValueStoreChangeReasonKey = makeConstant("ZCloudKeyValueStoreChangeReasonKey");
ZString* const kZCloudKeyValueStoreChangedKeysKey = makeConstant("ZCloudKeyValueStoreChangedKeysKey");
