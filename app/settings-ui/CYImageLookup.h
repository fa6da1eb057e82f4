#pragma once
// Which image file a device-specific image name loads. Only an iPad tries
// files of its own: on a screen of more than 1.5x the base with "_ipad"
// (whose double-resolution file the platform then picks), else the "@ipad"
// file, else the "@2x" file; every other device, a name that already holds
// "@", and a name none of whose variants exists load the name as given.

#include <functional>

#include "foundation/ZString.h"

struct CYImageDevice {
  bool isPad = false;
  double scale = 1;
};

// The name to hand to the platform's named-image loading; hasFile answers
// whether the application's bundle holds a file of that name.
ZSmartPtr<ZString> cyImageNameToLoad(const ZString* name, CYImageDevice device,
                                     const std::function<bool(const ZString*)>& hasFile);
