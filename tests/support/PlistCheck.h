#pragma once
// The independent reader of stored files: tests/support/plistcheck.py, which
// decodes binary property lists with Python's plistlib (nothing of ours) and
// prints them as JSON. Integers, strings, booleans, arrays and dictionaries
// are JSON's own; a real is {"$real": x}, data {"$data": "<base64>"}, a date
// {"$date": "<ISO 8601>"}, a UID {"$uid": n}. A file that is not a binary
// property list fails.

#include <string>
#include <vector>

#include "foundation/ZObject.h"
#include "http/ZJSON.h"

namespace plist_check {

struct Dump {
  // The script's exit status: 0 read, 2 not a binary property list or
  // unreadable.
  int status = -1;
  std::string json;
  std::string error;
};

// The file's contents.
Dump dump(const std::string& path);
// The sorted keys of the file's top dictionary, as a JSON array.
Dump keys(const std::string& path);
// dump's JSON parsed; null when the script failed.
ZSmartPtr<ZObject> dumpObject(const std::string& path);
// The sorted top-level keys; empty when the script failed.
std::vector<std::string> keyList(const std::string& path);

}  // namespace plist_check
