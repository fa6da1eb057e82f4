// The CONNECT client's blocking handshake on arbitrary proxy replies arriving
// in random pieces: it must always end, agree with the HTTP parser fed the
// same bytes at once, open the tunnel only for status 200, and leave every
// byte behind the reply's head in the stream.
//
// Input: bytes 0-7 seed the piece sizes, the rest is the proxy's reply,
// followed by the end of the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzWire.h"

#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPMessage.h"
#include "network/ZProxyClient.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// What the parser makes of the whole reply: the handshake's expected result
// and how many bytes the head took.
int32_t expectedResult(const std::string& wire, uint64_t* consumed) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  const int32_t fed = message->appendBytes(wire.data(), wire.size(), consumed, true);
  if (fed < 0) return fed;
  if (!message->isHeadComplete()) return -103;
  return message->statusCode() == 200 ? 0 : -700;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 8) return 0;
  const std::string wire(reinterpret_cast<const char*>(input + 8), size - 8);
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(fuzzPiecesOf(wire, fuzzSeedOf(input), 300));
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<ZProxyInfo> proxy =
      ZProxyInfo::create(zString("https").get(), zString("proxy.example").get(), 3128, nullptr, nullptr);
  ZSmartPtr<ZProxyClient> client = ZProxyClient::createForProxy(proxy.get());
  check(client != nullptr);
  ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(zString("vnc.example").get(), 5900);
  const int32_t result =
      client->connect(zString("https").get(), stream.get(), output.get(), target.get(), nullptr, nullptr);

  uint64_t consumed = 0;
  const int32_t expected = expectedResult(wire, &consumed);
  check(result == expected);
  check(output->text() == "CONNECT vnc.example:5900 HTTP/1.1\r\nHost: vnc.example:5900\r\n\r\n");
  if (result >= 0) {
    check(client->inputStream().get() == stream.get());
    check(fuzzReadRest(stream.get()) == wire.substr(consumed));
  }
  return 0;
}
