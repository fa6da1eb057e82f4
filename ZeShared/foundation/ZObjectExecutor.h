#pragma once
// Carries bound calls onto the main thread: the call is queued on the main
// loop and runs there in a later turn, never inside the poster, even when the
// poster is the main thread itself. Posting never blocks. Calls posted without
// a delay run in the order posted; the call's target is held from the posting
// until the call has run.

#include "foundation/ZSelector.h"

class ZObjectExecutor {
 public:
  ZObjectExecutor() = delete;

  static void performOnMainThread(ZSelector* call);
  // Runs the call on the main thread once the delay, counted from now on the
  // main loop's clock, has passed.
  static void performAfterDelay(ZSelector* call, double seconds);
};
