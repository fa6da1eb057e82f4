#include "app/vnc/RFBConnectionWait.h"

#include <algorithm>

#include "app/vnc/RFBClient.h"
#include "foundation/ZClock.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZWaitHandle.h"
#include "network/ZSocket.h"

namespace {

bool nothingYet(int32_t result) { return result == kZResultWouldBlock || result == kZResultTimeout; }

}  // namespace

RFBConnectionWait::RFBConnectionWait() : m_handle(ZWaitHandle::create()) {}

RFBConnectionWait::~RFBConnectionWait() = default;

void RFBConnectionWait::wake() {
  if (m_handle) m_handle->signal();
}

void RFBConnectionWait::rearm() {
  if (m_handle) m_handle->reset();
}

int32_t RFBConnectionWait::wait(RFBClient* engine, ZSocket* socket, double seconds, bool* woken) {
  *woken = false;
  if (!m_handle) return engine->waitForData(std::min(seconds, kSlice));
  if (const int32_t held = engine->waitForData(0); !nothingYet(held)) return held;
  if (!socket) return waitInSlices(engine, seconds, woken);
  const int32_t result = socket->waitReadableOrSignalled(seconds, m_handle.get(), woken);
  if (result == kZResultNotImplemented) return waitInSlices(engine, seconds, woken);
  if (result == kZResultWouldBlock || *woken) return kZResultWouldBlock;
  // Bytes, the end or a failure: the layers above the socket tell what they
  // make of it, as a wait of theirs would have.
  return engine->waitForData(result == 0 ? kSlice : 0);
}

int32_t RFBConnectionWait::waitInSlices(RFBClient* engine, double seconds, bool* woken) {
  ZClock* clock = ZClock::monotonic();
  const double deadline = clock->now() + seconds;
  for (;;) {
    const double left = deadline - clock->now();
    const int32_t result = engine->waitForData(std::clamp(left, 0.0, kSlice));
    if (!nothingYet(result)) return result;
    if (m_handle->wait(0) == 0) {
      *woken = true;
      return kZResultWouldBlock;
    }
    if (left <= kSlice) return result;
  }
}
