#pragma once
// A login (user name and password) kept in one generic-password keychain
// item of a record's own service: the user name as the item's account, the
// password as its secret in UTF-8. The records that keep logins this way
// share these two steps.

#include <cstdint>

#include "app/settings/CYSettingsModel.h"
#include "security/ZKeychain.h"

// The service of a record's item: the prefix followed by the record's uid.
// Null without a uid or with an empty one: such records would otherwise all
// share one item and overwrite each other's passwords.
ZSmartPtr<ZMutableString> cyKeychainServiceForUid(const char* prefix, const ZString* uid);

// Reads the item of the service into the model: the account under the user
// name key, the secret, when it is UTF-8 text, under the password key. A
// missing item (or keychain, or service) changes nothing.
void cyLoadLoginFromKeychain(ZKeychain* keychain, const ZString* service, CYSettingsModel* model,
                             const ZString* usernameKey, const ZString* passwordKey);

// Makes the item of the service hold exactly the account, label and secret
// given (each left out when null). The keychain's update keeps whatever the
// new values leave out, so an item that is to lose its account, label or
// secret is removed first and written afresh; otherwise it is updated in
// place. The keychain's result.
int32_t cyWriteKeychainItem(ZKeychain* keychain, const ZString* service, const ZString* account, const ZString* label,
                            const ZData* secret);

// Adds or replaces the item of the service with the user name and password
// (each left out when null). 0 when the keychain kept them; -1 when there is
// no keychain or service, when the password has no UTF-8 form (nothing is
// written then), or when the keychain failed, so the caller never takes a
// dropped password for a saved one.
int32_t cySaveLoginToKeychain(ZKeychain* keychain, const ZString* service, const ZString* username,
                              const ZString* password);
