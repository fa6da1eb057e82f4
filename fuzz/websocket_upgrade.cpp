// The WebSocket client's check of the server's answer to its upgrade request,
// on arbitrary response heads read by the HTTP parser. Besides running clean
// under the sanitizers: the check passes only for status 101 with "Upgrade:
// websocket", "Connection: upgrade" (any case) and the accept value that
// proves the server read our key, which for the key below is the one the
// protocol's own example gives.
//
// Input: byte 0 bit 0 appends the right accept field behind the fuzzed ones
// (so the other conditions are what decide), bit 1 the answer to another
// key; the rest is the response head.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPResponse.h"
#include "websocket/ZWebSocketClientGeneric.h"

namespace {

constexpr char kKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr char kAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
// Right for some other key, wrong for ours.
constexpr char kOtherAccept[] = "HSmrc0sMlYUkAGmm5OPpG2HaGWk=";

std::string lowercase(const ZSmartPtr<ZString>& value) {
  std::string text = zUTF8(value.get());
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  std::string head(reinterpret_cast<const char*>(input) + 1, size - 1);
  // The fields appended go before the head's blank line, or end an open head.
  if (input[0] & 3) {
    const size_t end = head.find("\r\n\r\n");
    const std::string field = std::string("Sec-WebSocket-Accept: ") + (input[0] & 1 ? kAccept : kOtherAccept) + "\r\n";
    if (end == std::string::npos) {
      head += "\r\n" + field + "\r\n";
    } else {
      head.insert(end + 2, field);
    }
  }
  const ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  uint64_t consumed = 0;
  if (message->appendBytes(head.data(), head.size(), &consumed, true) < 0 || !message->isHeadComplete()) return 0;
  const ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::createWithMessage(message.get());
  if (!response) return 0;
  const int32_t result = ZWebSocketClientGeneric::checkAnswer(response.get(), zString(kKey).get());
  if (result != 0 && result != -1) std::abort();
  if (ZWebSocketClientGeneric::checkAnswer(response.get(), nullptr) != -1) std::abort();
  if (result != 0) return 0;
  const ZSmartPtr<ZHTTPHeader> header = response->header();
  if (response->statusCode() != 101 || lowercase(header->valueForField("upgrade")) != "websocket" ||
      lowercase(header->valueForField("connection")) != "upgrade")
    std::abort();
  // Another key's proof never passes for ours.
  const std::string accept = zUTF8(header->valueForField("sec-websocket-accept").get());
  if (accept == kOtherAccept) std::abort();
  return 0;
}
