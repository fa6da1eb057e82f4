#pragma once
// What a URL from outside asks of a scene, decided before anything acts on
// it: a cloud login redirect (host "gsauth", whatever the scheme, with the
// fragment's parameters), a stored computer by name (host "stored" under one
// of the application's schemes, with the query's and fragment's
// parameters), a one-off connection (any other host under those schemes),
// or nothing the application handles.

#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"

struct CYOutsideRequest {
  enum class Kind { kNotHandled, kLoginRedirect, kStoredComputer, kOneOff };

  Kind kind = Kind::kNotHandled;
  // The redirect's fragment parameters, or the stored link's parameters.
  ZSmartPtr<ZMutableDictionary> parameters;
  // The stored link's "byName"; null when it has none.
  ZSmartPtr<ZString> name;

  static CYOutsideRequest classify(const ZURL* url);
};
