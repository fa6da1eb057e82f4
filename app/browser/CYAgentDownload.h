#pragma once
// Where the agent for the user's own computers is downloaded from: a page
// on the maker's site that the empty-list form tells a logged-in user to
// open on the computer to reach. The user defaults may name another; the
// default's domain is a placeholder that resolves nowhere until a build for
// the real service sets it.

#include "foundation/ZString.h"
#include "foundation/ZUserDefaults.h"

struct CYAgentDownload {
  static constexpr char kAddressKey[] = "CYAgentDownloadAddress";
  static constexpr char kDefaultAddress[] = "https://calyra.invalid/downloads";

  // The address the defaults hold as a non-empty text, else the default
  // (also for a null store).
  static ZSmartPtr<ZString> address(ZUserDefaults* defaults);
};
