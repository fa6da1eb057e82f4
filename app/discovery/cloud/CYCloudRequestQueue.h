#pragma once
// The cloud computer list's serial request queue: requests go out one at a
// time in the order they were queued; the one at the head is on the wire
// once sent, and leaves when its reply is handled (or when everything is
// cancelled), which sends the next.
//
// Main thread only.

#include <cstdint>

#include "app/connection/CYGSConnection.h"
#include "foundation/ZArray.h"
#include "foundation/ZSelector.h"

class CYCloudRequestQueue {
 public:
  CYCloudRequestQueue() : m_messages(ZMutableArray::create()) {}
  ~CYCloudRequestQueue() { cancelAll(nullptr); }
  CYCloudRequestQueue(const CYCloudRequestQueue&) = delete;
  CYCloudRequestQueue& operator=(const CYCloudRequestQueue&) = delete;

  // Appends the message and sends the head when it is not on the wire yet.
  void enqueue(CYGSMessage* message);
  // Takes the message out (every place it holds), then sends the next.
  void remove(CYGSMessage* message);
  // Cancels every message in order and empties the queue; the listener
  // entries of the target on each message's replies are removed first.
  void cancelAll(ZSelectorTarget listener);

  uint64_t count() const { return m_messages->count(); }
  // The message on the wire, or null.
  CYGSMessage* inFlight() const;

 private:
  void sendNext();

  ZSmartPtr<ZMutableArray> m_messages;
  // Whether the head was sent; only the head ever is.
  bool m_headSent = false;
};
