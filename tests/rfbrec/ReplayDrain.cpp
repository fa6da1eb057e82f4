#include "tests/rfbrec/ReplayDrain.h"

namespace rfbrec {

namespace {

// The read size of a buffered decoder's read-ahead.
constexpr size_t kReadSize = 16384;

}  // namespace

bool drainReplay(int64_t port, const Recording& recording, std::vector<double>* updateCpuSeconds,
                 std::string* error) {
  RawClient client;
  if (!client.connect(port) || !client.setPixelFormat(recording.pixelFormat) ||
      !client.setEncodings(recording.encodings)) {
    *error = "drain: " + (client.error().empty() ? std::string("the set-up messages could not be sent") : client.error());
    return false;
  }
  for (size_t i = 0; i < recording.updates.size(); ++i) {
    if (!client.requestUpdate(i > 0, 0, 0, recording.width(), recording.height())) {
      *error = "drain: a request could not be sent";
      return false;
    }
    const double before = threadCpuSeconds();
    if (!client.drop(recording.updates[i].size(), kReadSize)) {
      *error = "drain: the replayer ended an update early";
      return false;
    }
    updateCpuSeconds->push_back(threadCpuSeconds() - before);
  }
  return true;
}

}  // namespace rfbrec
