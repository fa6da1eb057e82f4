#pragma once
// Private key files that a computer record names by path. The path comes from
// a stored record, possibly one synced from another device, so it is not
// trusted to point at a key: a file is read only when its canonical path (all
// links resolved) lies inside the application's Documents folder or its SSH
// keys folder, and its contents count only when the SSH layer accepts them as
// a private key. Both folders follow ZSystemDirectories, so a test that puts
// the application's folders under a root of its own moves them too.

#include "foundation/ZData.h"
#include "foundation/ZString.h"

// The folder the application keeps imported SSH keys in: "sshKeys" in its
// application-support folder. Not made here; null when the support folder is
// unknown.
ZSmartPtr<ZString> cySSHKeysFolder();

// The contents of the private key file at the path, or null when the path
// lies outside both folders, the file cannot be read, or its contents are no
// private key the SSH layer supports.
ZSmartPtr<ZData> cyReadPrivateKeyFile(const ZString* path);
