#pragma once
// Records what one ZHTTPSimpleConnection reports. Its events come on the
// connection's worker thread, so the test thread waits on a condition.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "http/ZHTTPResponse.h"
#include "http/ZHTTPSimpleConnection.h"

namespace http_test {

// What one exchange reported, in order; runs of data events count as one.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::string body;
  int32_t status = 0;
  int32_t error = 0;

  void note(const std::string& event) {
    std::lock_guard lock(mutex);
    if (event != "data" || events.empty() || events.back() != "data") events.push_back(event);
    changed.notify_all();
  }
  void listenTo(ZHTTPSimpleConnection* connection) {
    connection->m_socketListeners.addSelector(this, [this](ZHTTPSimpleConnection*, ZSocket*) { note("socket"); });
    connection->m_responseListeners.addSelector(this, [this](ZHTTPSimpleConnection*, ZHTTPResponse* response) {
      status = response->statusCode();
      note("response");
    });
    connection->m_dataListeners.addSelector(this, [this](ZHTTPSimpleConnection*, ZData* data) {
      body.append(reinterpret_cast<const char*>(data->bytes()), data->length());
      note("data");
    });
    connection->m_finishListeners.addSelector(this, [this](ZHTTPSimpleConnection*) { note("finish"); });
    connection->m_failListeners.addSelector(this, [this](ZHTTPSimpleConnection*, ZError* failure) {
      error = failure->code();
      note("fail");
    });
  }
  bool waitDone(double seconds = 60) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] {
      return !events.empty() && (events.back() == "finish" || events.back() == "fail");
    });
  }
  std::string trace() {
    std::lock_guard lock(mutex);
    std::string joined;
    for (const auto& event : events) joined += (joined.empty() ? "" : " ") + event;
    return joined;
  }
};

}  // namespace http_test
