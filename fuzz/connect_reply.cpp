// The CONNECT client's handshake on arbitrary proxy replies arriving in random
// pieces, with or without credentials: the blocking handshake must always
// end, agree with the HTTP parser fed the same bytes at once, open the tunnel
// only for status 200, and leave every byte behind the reply's head in the
// stream; the asynchronous one, over a socket, must end once with the same
// outcome after sending the same request.
//
// Input: byte 0 chooses credentials (bit 0) and the asynchronous handshake
// too (bit 1), bytes 1-8 seed the piece sizes, the rest is the proxy's reply,
// followed by the end of the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzProxy.h"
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
  if (size < 9) return 0;
  const bool credentials = input[0] & 1;
  const bool async = input[0] & 2;
  const std::string wire(reinterpret_cast<const char*>(input + 9), size - 9);
  const ZSmartPtr<ZString> user = credentials ? zString("calyra") : nullptr;
  const ZSmartPtr<ZString> password = credentials ? zString("secret12") : nullptr;
  const std::string request = std::string("CONNECT vnc.example:5900 HTTP/1.1\r\nHost: vnc.example:5900\r\n") +
                              (credentials ? "Proxy-Authorization: Basic Y2FseXJhOnNlY3JldDEy\r\n" : "") + "\r\n";
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(fuzzPiecesOf(wire, fuzzSeedOf(input + 1), 300));
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<ZProxyInfo> proxy =
      ZProxyInfo::create(zString("https").get(), zString("proxy.example").get(), 3128, nullptr, nullptr);
  ZSmartPtr<ZProxyClient> client = ZProxyClient::createForProxy(proxy.get());
  check(client != nullptr);
  ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(zString("vnc.example").get(), 5900);
  const int32_t result =
      client->connect(zString("https").get(), stream.get(), output.get(), target.get(), user.get(), password.get());

  uint64_t consumed = 0;
  const int32_t expected = expectedResult(wire, &consumed);
  check(result == expected);
  check(output->text() == request);
  if (result >= 0) {
    check(client->inputStream().get() == stream.get());
    check(fuzzReadRest(stream.get()) == wire.substr(consumed));
  }
  if (!async) return 0;

  ZSmartPtr<ZProxyClient> asyncClient = ZProxyClient::createForProxy(proxy.get());
  const FuzzAsyncOutcome outcome = fuzzAsyncHandshake(asyncClient.get(), zString("https").get(), target.get(),
                                                      user.get(), password.get(), wire, fuzzSeedOf(input + 1), 300);
  check(outcome.sent == request);
  check((outcome.result >= 0) == (expected >= 0));
  if (expected == -700) check(outcome.result == -700);
  return 0;
}
