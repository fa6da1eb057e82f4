#pragma once
// The cloud service's machine records as discovered-computer records. A
// record is whatever the service (or anyone in its place) sent: every field
// is taken only when it has the expected type, ports only within 1 to 65535,
// and a record without a machine id is left out. The machine id itself is
// checked where it becomes a file name (the server list), not here.

#include <cstdint>

#include "app/settings/CYServerInfo.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"

namespace cy_cloud_machines {

// The most "services" entries read from one record: each adds a connection
// and re-sorts the record's list.
inline constexpr uint64_t kMaxServices = 64;

// The account's group entries of a reply: its dictionaries, in order; null
// for null.
ZSmartPtr<ZArray> groupEntries(const ZArray* groups);

// The OS kind of an "os" text: CYServerInfo::kOSKindWindows when it contains
// "Windows", else kOSKindMacOS for "Mac OS X", else kOSKindLinux for "Linux"
// (case-sensitive substrings, first match in that order); null otherwise.
const char* osKindForText(const ZString* os);

// The record of one machine; null for null, a record whose "machineuid" is
// no non-empty string, and anything that is not a dictionary.
ZSmartPtr<CYServerInfo> serverInfoFromMachine(const ZObject* machine);

// The records of the machines that give one, in order; empty for null.
ZSmartPtr<ZMutableArray> serverInfosFromMachines(const ZArray* machines);

}  // namespace cy_cloud_machines
