// The libcurl connection's header callback on arbitrary header lines, cut
// where libcurl cuts them (after each line feed). Besides running clean under
// the sanitizers: a head completes only after its status line, it reads the
// same line by line as at once (status, framing, length), trailer lines
// after a complete head change nothing, and a malformed head is where the
// transfer stops.
//
// Input: byte 0 picks the request's method; the rest is every line libcurl
// would hand over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPMessage.h"
#include "platform/CFNetwork/ZHTTPCurlHeadLine.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "CONNECT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  const char* method = kMethods[input[0] % 4];
  const std::string lines(reinterpret_cast<const char*>(input) + 1, size - 1);
  ZSmartPtr<ZHTTPMessage> head;
  // The current head's lines so far.
  std::string text;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    const size_t next = end == std::string::npos ? lines.size() : end + 1;
    const std::string line = lines.substr(at, next - at);
    at = next;

    const bool wasComplete = head && head->isHeadComplete();
    const int32_t statusBefore = head ? head->statusCode() : 0;
    const ZHTTPCurlHeadLine taken = zTakeCurlHeadLine(line.data(), line.size(), method, &head);
    check(taken.started == line.starts_with("HTTP/"));
    if (taken.started) text.clear();
    if (!taken.started && wasComplete) {
      // A trailer: the head stays as it was.
      check(!taken.completed && !taken.malformed && head->isHeadComplete() && head->statusCode() == statusBefore);
      continue;
    }
    if (!head) {
      check(!taken.completed && !taken.malformed);
      continue;
    }
    text += line;
    if (taken.malformed) return 0;
    check(taken.completed == head->isHeadComplete());
    if (!taken.completed) continue;
    const ZSmartPtr<ZHTTPMessage> whole = ZHTTPMessage::createIncomingResponse();
    whole->setRequestMethod(zString(method).get());
    uint64_t consumed = 0;
    check(whole->appendBytes(text.data(), text.size(), &consumed, true) >= 0 && whole->isHeadComplete());
    check(consumed == text.size());
    check(whole->statusCode() == head->statusCode() && whole->framing() == head->framing() &&
          whole->contentLength() == head->contentLength());
  }
  return 0;
}
