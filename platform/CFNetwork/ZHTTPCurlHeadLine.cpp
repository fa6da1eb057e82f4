#include "platform/CFNetwork/ZHTTPCurlHeadLine.h"

#include <string_view>

#include "foundation/ZStringUTF8.h"

ZHTTPCurlHeadLine zTakeCurlHeadLine(const char* data, size_t length, const char* method,
                                    ZSmartPtr<ZHTTPMessage>* head) {
  ZHTTPCurlHeadLine taken;
  // Each head starts with its status line: an interim one, the final one, or
  // the answer after a proxy's tunnel.
  if (std::string_view(data, length).starts_with("HTTP/")) {
    *head = ZHTTPMessage::createIncomingResponse();
    (*head)->setRequestMethod(zString(method).get());
    taken.started = true;
  }
  // Trailer fields after the body are not part of the head.
  if (!*head || (*head)->isHeadComplete()) return taken;
  if ((*head)->appendBytes(data, length, nullptr, true) < 0) {
    taken.malformed = true;
    return taken;
  }
  taken.completed = (*head)->isHeadComplete();
  return taken;
}
