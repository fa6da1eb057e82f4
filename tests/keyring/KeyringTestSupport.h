#pragma once
// The keyring this program's tests share, started once before the first.

#include "tests/support/KeyringSession.h"

namespace keyring_test {

KeyringSession& session();
// Deletes every item the keychain keeps in the keyring.
void clearKeyring();

}  // namespace keyring_test
