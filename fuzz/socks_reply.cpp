// SOCKS replies from a hostile proxy: the handshake steps fed arbitrary
// replies must end with one of their result codes, never ask for more than
// a reply can hold, and stop asking once ended; the blocking SOCKS 5 client
// on the same bytes in random pieces must agree with the steps and leave
// every byte behind the last reply in the stream.
//
// Input: byte 0 picks the version (bit 0: 4), whether credentials are
// offered (bit 1) and, for version 4, how many addresses to try (bits 2-3);
// bytes 1-8 seed the piece sizes; the rest is what the proxy sends, followed
// by the end of the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
  const std::string wire(reinterpret_cast<const char*>(input + 9), size - 9);
  const ZSmartPtr<ZString> user = credentials ? zString("calyra") : nullptr;
  const ZSmartPtr<ZString> password = credentials ? zString("secret12") : nullptr;
  const ZSmartPtr<ZString> host = zString("vnc.example");

  ZSocksHandshake handshake;
  uint64_t consumed = 0;
  std::string sent;
  if (version4) {
    ZSmartPtr<ZMutableArray> addresses = ZMutableArray::create();
    const int count = 1 + ((input[0] >> 2) & 3);
    for (int i = 0; i < count; ++i)
      addresses->addObject(ZSocketAddress::createIPv4(0xC0000200u + static_cast<uint32_t>(i)).get());
    const int32_t result = drive(handshake, handshake.startVersion4(5900, addresses.get(), -1), wire, &consumed, &sent);
    // One request of nine bytes before each reply of eight.
    check(sent.size() == 9 * (consumed / 8 + (result == -103 ? 1 : 0)));
    return 0;
  }
  const int32_t expected =
      drive(handshake, handshake.startVersion5(user.get(), password.get(), host.get(), 5900), wire, &consumed, &sent);

  // The blocking client on the same bytes in pieces.
  ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(fuzzPiecesOf(wire, fuzzSeedOf(input + 1), 40));
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<ZProxyInfo> proxy =
      ZProxyInfo::create(zString("socks").get(), zString("proxy.example").get(), 1080, nullptr, nullptr);
  ZSmartPtr<ZProxyClient> client = ZProxyClient::createForProxy(proxy.get());
  check(client != nullptr);
  ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(host.get(), 5900);
  const int32_t result =
      client->connect(zString("socks5").get(), stream.get(), output.get(), target.get(), user.get(), password.get());
  check(result == expected);
  check(output->text() == sent);
  if (result == 0) check(fuzzReadRest(stream.get()) == wire.substr(consumed));
  return 0;
}
