#pragma once
// What the computer-list scanners ask of the server list that owns them: the
// stored computers of a group, and the keychain that the records of
// discovered computers refer to. The server list implements it, so discovery
// never depends on the server list itself. A scanner keeps a plain pointer to
// its owner until the owner stops it (CYNetScanner::stop).

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZKeychain;

class MCYNetScannerOwner : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYNetScannerOwner";
  using InterfaceParent = MObject;

  // The group that holds every stored computer ("All Computers"); it is
  // never stored.
  static constexpr char kAllServersGroupUID[] = "__allServers__";

  // A new array of the stored computer records whose groups hold the uid, in
  // the list's order; kAllServersGroupUID gives every stored computer.
  virtual ZSmartPtr<ZMutableArray> serversInGroup(const ZString* groupUID) = 0;
  // For kAllServersGroupUID whether any computer is stored, else whether any
  // stored computer's groups hold the uid.
  virtual bool groupHasServers(const ZString* groupUID) = 0;
  // The keychain the records made for discovered computers read their
  // secrets from (the server list's cloud keychain), or null.
  virtual ZKeychain* scannerKeychain() = 0;
  // The first active interface record (ZNetIfaceList) of that name, or
  // null; listed afresh on each call.
  virtual ZSmartPtr<ZDictionary> interfaceNamed(const ZString* name);
  // Host name -> one-element array of the address text the LAN scanner last
  // saw it at, handed to the stored groups' sweeps so that a computer stored
  // under a Bonjour host name is reached without a name lookup; null for
  // none.
  virtual ZSmartPtr<ZDictionary> hostTable() { return nullptr; }
  // The number of stored computers.
  virtual uint64_t storedServerCount();
  // The number of groups, "All Computers" included.
  virtual uint64_t groupCount() { return 1; }
  // Whether the cloud account is logged in now.
  virtual bool isCloudLoggedIn() { return false; }
  // Stores the cloud account session's login in the keychain: the cloud
  // computer list asks for it whenever the session is logged in afresh.
  // Owners without a cloud login keep nothing.
  virtual void saveCloudLogin() {}
};
