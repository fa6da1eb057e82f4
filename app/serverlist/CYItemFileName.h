#pragma once
// The names of the server list's item files: "<uid>.<extension>" in the
// storage's root folder, where the uid comes from the file itself. Files
// arrive from other devices through synchronisation, so a uid is outside
// input: it becomes part of a path only when it passes isSafeItemUID, and a
// listed name stands for an item only when the uid it gives is exactly the
// item's.

#include "foundation/ZSmartPtr.h"

class ZString;

namespace cy_item_files {

// Extensions, compared without the dot and case-sensitively.
inline constexpr char kComputer[] = "cyserver";
inline constexpr char kSSHServer[] = "sshserver";
inline constexpr char kRDGateway[] = "rdgateway";
inline constexpr char kCommonCredential[] = "commoncred";
inline constexpr char kSubsettings[] = "cysubsettings";

// The longest uid, in UTF-8 bytes, that names a file.
inline constexpr size_t kMaxUIDBytes = 128;

// Non-empty, at most kMaxUIDBytes in UTF-8, no "/", "\", NUL or other
// control character, no leading "." (which also rules out "." and "..").
bool isSafeItemUID(const ZString* uid);

// The longest cloud machine id that names a file.
inline constexpr size_t kMaxMachineIDLength = 64;

// A cloud computer's machine id, which the cloud list hands in and
// subsettings file names are built from: 1 to kMaxMachineIDLength of the
// ASCII letters, digits, ".", "_" and "-", not starting with ".". Anything
// else (a blank, which would break the subsettings uid, a "/" or "..") is
// refused before a name is built from it.
bool isSafeMachineID(const ZString* machineID);

// The uid + "." + extension; null for a uid that is not safe.
ZSmartPtr<ZString> fileNameForUID(const ZString* uid, const char* extension);

// The uid a file name stands for: the last path component cut at its last
// "." (none without a dot, or when that dot is the first character), then
// the text after the last blank when there is one. So "A1B2.cyserver" and
// "conflicted A1B2.cyserver" both give "A1B2". Null when there is none.
ZSmartPtr<ZString> uidFromFileName(const ZString* name);

// Whether the name's extension is exactly the given one.
bool hasExtension(const ZString* name, const char* extension);

// Whether a listed name is a file of that item: its extension is the kind's
// and the uid it gives equals the uid exactly.
bool namesItem(const ZString* name, const ZString* uid, const char* extension);

}  // namespace cy_item_files
