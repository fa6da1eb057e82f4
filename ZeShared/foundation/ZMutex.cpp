#include "foundation/ZMutex.h"

#include <cerrno>
#include <cmath>

#include "foundation/ZResultCodes.h"

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
// About 30,000 years: anything longer is a wait without limit, and stays clear
// of overflowing the conversion to an integer.
constexpr double kLongestTimedWaitMilliseconds = 1e15;

}  // namespace

ZSmartPtr<ZMutex> ZMutex::create() { return ZSmartPtr<ZMutex>(new ZMutex()); }

std::optional<timespec> zTimeAfter(const timespec& start, double seconds) {
  if (seconds < 0) return std::nullopt;
  double milliseconds = std::trunc(seconds * 1000);
  if (std::isnan(milliseconds)) milliseconds = 0;
  if (milliseconds > kLongestTimedWaitMilliseconds) return std::nullopt;
  const auto whole = static_cast<int64_t>(milliseconds);
  timespec deadline = start;
  deadline.tv_sec += static_cast<time_t>(whole / 1000);
  deadline.tv_nsec += static_cast<long>((whole % 1000) * kNanosecondsPerMillisecond);
  if (deadline.tv_nsec >= kNanosecondsPerSecond) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNanosecondsPerSecond;
  }
  return deadline;
}

timespec zMonotonicNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

int32_t waitCondition(pthread_cond_t* condition, pthread_mutex_t* mutex, double seconds) {
  const std::optional<timespec> deadline = zTimeAfter(zMonotonicNow(), seconds);
  // The clock is given with each wait rather than fixed in the condition's
  // attributes, so any condition variable waits on the monotonic clock.
  const int status = deadline ? pthread_cond_clockwait(condition, mutex, CLOCK_MONOTONIC, &*deadline)
                              : pthread_cond_wait(condition, mutex);
  if (status == 0) return 0;
  return status == ETIMEDOUT ? kZResultTimeout : kZResultFail;
}

ZCondition::ZCondition() { pthread_cond_init(&m_condition, nullptr); }

ZCondition::~ZCondition() { pthread_cond_destroy(&m_condition); }

ZSmartPtr<ZCondition> ZCondition::create() { return ZSmartPtr<ZCondition>(new ZCondition()); }
