// SOCKS replies from a hostile proxy: the handshake steps fed arbitrary
// replies must end with one of their result codes, never ask for more than
// a reply can hold, and stop asking once ended; the blocking client on the
// same bytes in random pieces must agree with the steps, send what they sent
// and leave every byte behind the last reply in the stream; the asynchronous
// client, over a socket, must end once with the steps' outcome after sending
// the same bytes.
//
// Input: byte 0 picks the version (bit 0: 4), whether credentials are
// offered (bit 1), for version 4 how many addresses the steps try (bits 2-3;
// the clients resolve the target to one), and whether the asynchronous
// client runs too (bit 4); bytes 1-8 seed the piece sizes; the rest is what
// the proxy sends, followed by the end of the stream.

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzProxy.h"
#include "FuzzWire.h"

#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZProxyClient.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocksHandshake.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isHandshakeResult(int32_t result) {
  return result == 0 || result == -1 || result == -700 || result == -701 || result == -702;
}

// Drives the steps over the reply bytes as the blocking client does: the
// handshake's result (-103 when the bytes end first), how many bytes it took
// and what it sent.
int32_t drive(ZSocksHandshake& handshake, int32_t started, const std::string& wire, uint64_t* consumed,
              std::string* sent) {
  int32_t result = started;
  *consumed = 0;
  while (result == ZSocksHandshake::kResultMore) {
    sent->append(handshake.output().begin(), handshake.output().end());
    check(handshake.output().size() <= 3 + 255 + 255 + 7);
    const uint64_t wanted = handshake.bytesWanted();
    check(wanted > 0 && wanted <= 255 + 2);
    if (wire.size() - *consumed < wanted) return -103;
    result = handshake.receive(reinterpret_cast<const uint8_t*>(wire.data()) + *consumed, wanted);
    *consumed += wanted;
  }
  check(isHandshakeResult(result));
  check(handshake.bytesWanted() == 0 && handshake.output().empty());
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 9) return 0;
  const bool version4 = input[0] & 1;
  const bool credentials = input[0] & 2;
  const int count = 1 + ((input[0] >> 2) & 3);
  const bool async = input[0] & 16;
  const std::string wire(reinterpret_cast<const char*>(input + 9), size - 9);
  const ZSmartPtr<ZString> user = credentials ? zString("calyra") : nullptr;
  const ZSmartPtr<ZString> password = credentials ? zString("secret12") : nullptr;
  // Version 4 sends the target's address, so its target needs no lookup.
  const ZSmartPtr<ZString> host = zString(version4 ? "192.0.2.1" : "vnc.example");

  ZSocksHandshake handshake;
  uint64_t consumed = 0;
  std::string sent;
  int32_t expected;
  if (version4) {
    ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
    for (int i = 0; i < count; ++i)
      addresses->addObject(ZSocketAddress::createIPv4(htonl(0xC0000201u + static_cast<uint32_t>(i))).get());
    expected = drive(handshake, handshake.startVersion4(5900, addresses.get(), -1), wire, &consumed, &sent);
    // One request of nine bytes before each reply of eight.
    check(sent.size() == 9 * (consumed / 8 + (expected == -103 ? 1 : 0)));
    if (count != 1) return 0;
  } else {
    expected =
        drive(handshake, handshake.startVersion5(user.get(), password.get(), host.get(), 5900), wire, &consumed, &sent);
  }

  // The blocking client on the same bytes in pieces.
  const ZSmartPtr<ZString> type = zString(version4 ? "socks4" : "socks5");
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(fuzzPiecesOf(wire, fuzzSeedOf(input + 1), 40));
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<ZProxyInfo> proxy =
      ZProxyInfo::create(zString("socks").get(), zString("proxy.example").get(), 1080, nullptr, nullptr);
  ZSmartPtr<ZProxyClient> client = ZProxyClient::createForProxy(proxy.get());
  check(client != nullptr);
  ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(host.get(), 5900);
  const int32_t result =
      client->connect(type.get(), stream.get(), output.get(), target.get(), user.get(), password.get());
  check(result == expected);
  check(output->text() == sent);
  if (result == 0) check(fuzzReadRest(stream.get()) == wire.substr(consumed));
  if (!async) return 0;

  ZSmartPtr<ZProxyClient> asyncClient = ZProxyClient::createForProxy(proxy.get());
  const FuzzAsyncOutcome outcome = fuzzAsyncHandshake(asyncClient.get(), type.get(), target.get(), user.get(),
                                                      password.get(), wire, fuzzSeedOf(input + 1), 40);
  check(outcome.sent == sent);
  // Where the bytes run out, the socket's own failure may stand for the end.
  // With every address refused, the blocking client answers -1 (nothing left
  // to try) and the asynchronous one the proxy's refusal.
  const int32_t expectedAsync = version4 && expected == -1 ? -700 : expected;
  check(expected == -103 ? outcome.result < 0 : outcome.result == expectedAsync);
  return 0;
}
