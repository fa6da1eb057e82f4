#pragma once
// Where the VNC session's thread sleeps between server messages: until a
// read of the engine would find bytes, another thread hands the session
// work, or the time the loop gives runs out.
//
// Another thread hands work over under the connection mutex (settings, a
// clipboard, a scale, a pause) and then calls wake. The session thread calls
// rearm, under that mutex too, before it looks at what was handed over; a
// wake after that look ends the next wait at once, so none is lost.
//
// Over a transport whose bottom is a system socket one poll watches the
// socket and the wake-up. What the layers above the socket already hold (the
// engine's read-ahead, TLS, the Apple stream cipher) is looked at first, and
// once the socket has bytes those layers tell whether they make data yet (a
// TLS record may still be partial). A transport without such a socket (an
// SSH channel) is waited on in slices of kSlice with a look at the wake-up
// between them, and so is every transport when the system refused the
// wake-up its descriptor.

#include <cstdint>

#include "foundation/ZSmartPtr.h"

class RFBClient;
class ZSocket;
class ZWaitHandle;

class RFBConnectionWait {
 public:
  static constexpr double kSlice = 0.01;

  RFBConnectionWait();
  ~RFBConnectionWait();
  RFBConnectionWait(const RFBConnectionWait&) = delete;
  RFBConnectionWait& operator=(const RFBConnectionWait&) = delete;

  // Any thread, after handing work over.
  void wake();
  // The session thread, before it looks at the work handed over.
  void rearm();
  // The session thread, without the connection mutex; the socket is the one
  // at the bottom of the engine's input, or null. 0 when a read of the engine
  // would find bytes; -102 when the time ran out or a wake ended the wait
  // (*woken tells which); else what the input met (-103 its end, -3
  // cancelled, a failure).
  int32_t wait(RFBClient* engine, ZSocket* socket, double seconds, bool* woken);

 private:
  int32_t waitInSlices(RFBClient* engine, double seconds, bool* woken);

  // Null when the system refused a descriptor: the wait then lasts one slice.
  const ZSmartPtr<ZWaitHandle> m_handle;
};
