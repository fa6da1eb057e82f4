#include "network/ZNetworkThread.h"

#include <pthread.h>

#include <cstring>
#include <string>
#include <system_error>

namespace {

// The longest thread name the system keeps, without its terminator.
constexpr size_t kSystemNameLength = 15;

}  // namespace

int32_t ZNetworkThread::start(const char* name, std::function<void()> body) {
  if (m_thread.joinable()) return -1;
  std::string systemName(name ? name : "", 0, kSystemNameLength);
  try {
    m_thread = std::thread([systemName = std::move(systemName), body = std::move(body)] {
      pthread_setname_np(pthread_self(), systemName.c_str());
      body();
    });
  } catch (const std::system_error&) {
    return -1;
  }
  return 0;
}

void ZNetworkThread::join() {
  if (!m_thread.joinable()) return;
  if (isCurrent()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

void ZNetworkThread::detach() {
  if (m_thread.joinable()) m_thread.detach();
}
