#pragma once
// The one cloud login the application is waiting for in the browser. The
// login screen begins it and puts the returned "state" value into the
// authorize page's address; the redirect back carries that value, and only
// a redirect with it is taken, once. Any other redirect (none pending, a
// wrong or missing state, a second copy) was made up by someone else and is
// dropped, so no page can log the application into an account of its
// choosing.
//
// Main thread only.

#include <string>

#include "foundation/ZDictionary.h"

class CYCloudLoginRedirect final {
 public:
  // The query key of the value.
  static constexpr char kStateKey[] = "state";

  // A fresh random value, replacing any login still pending.
  static std::string begin();
  static void cancel();
  static bool isPending();
  // Whether the redirect's parameters carry the pending login's value; the
  // login is no longer pending once one did.
  static bool accept(const ZDictionary* parameters);

  CYCloudLoginRedirect() = delete;
};
