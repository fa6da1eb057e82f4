// A TLS client handshaking with a hostile server: arbitrary bytes arrive in
// pieces as the server's side of the connection, then the connection ends.
// No such handshake can complete, so it must fail with the negotiation code,
// promptly and for good: later reads and writes report a failure, nothing
// reaches the output after the handshake, and no OpenSSL error is left
// queued for the thread's next TLS call.
//
// Input: byte 0 picks the option word, byte 1 the piece size, the rest is
// the wire.

#include <openssl/err.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZSSLStream.h"
#include "tests/foundation/StreamTestSupport.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint32_t kOptions[] = {0, kZSSLOptionAnonymousDH, kZSSLOptionNoVerification,
                                 kZSSLOptionAllCiphers | kZSSLOptionAnonymousDH};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t options = kOptions[data[0] % 4];
  const size_t piece = 1 + data[1] % 64;
  std::vector<ScriptedRead> reads;
  for (size_t at = 2; at < size; at += piece) {
    reads.push_back({0, std::string(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at))});
  }
  reads.push_back({-103, ""});
  reads.push_back({-103, ""});
  const ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create(std::move(reads));
  // A wait that finds nothing more ends at once.
  input->setTimeout(0);
  const ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  const ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation();
  check(tls && tls->startClient(input.get(), output.get(), zString("localhost").get(), options) == 0);
  check(tls->handshake() == kZSSLErrorNegotiationFailed);
  const size_t written = output->m_pieces.size();
  char buffer[64];
  uint64_t count = 0;
  check(tls->inputStream()->read(buffer, sizeof buffer, &count) == kZSSLErrorNegotiationFailed);
  check(tls->outputStream()->write("secret", 6) == kZSSLErrorNegotiationFailed);
  check(output->m_pieces.size() == written);
  check(ERR_peek_error() == 0);
  return 0;
}
