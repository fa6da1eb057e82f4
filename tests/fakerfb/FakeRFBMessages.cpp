#include "tests/fakerfb/FakeRFBMessages.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace fakerfb {

bool plainStart(Peer& peer, uint16_t width, uint16_t height) {
  peer.write(Writer().text("RFB 003.008\n").bytes);
  if (readVersion(peer) != "RFB 003.008\n") peer.fail("client version is not 3.8");
  peer.write(Writer().u8(1).u8(1).bytes);
  if (peer.u8() != 1) peer.fail("client did not choose type 1");
  peer.write(Writer().u32(0).bytes);
  peer.u8();
  peer.write(serverInit(width, height, Writer().text("fake").bytes));
  return !peer.failed();
}

bool appleStart(Peer& peer, const Bytes& serverInitBytes) {
  peer.write(Writer().text("RFB 003.889\n").bytes);
  readVersion(peer);
  peer.write(Writer().u8(1).u8(1).bytes);
  if (peer.u8() != 1) {
    peer.fail("type");
    return false;
  }
  peer.write(Writer().u32(0).bytes);
  peer.u8();
  peer.write(serverInitBytes);
  return !peer.failed();
}

Bytes updateHead(uint16_t rectangles) { return Writer().u8(0).u8(0).u16(rectangles).bytes; }

Bytes rectHead(uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t encoding) {
  return Writer().u16(x).u16(y).u16(width).u16(height).u32(static_cast<uint32_t>(encoding)).bytes;
}

Bytes zlibStream(const Bytes& plain, bool finish) {
  z_stream stream{};
  deflateInit(&stream, Z_DEFAULT_COMPRESSION);
  Bytes out(deflateBound(&stream, plain.size()) + 64);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

Bytes ecbEncrypt(const uint8_t key[16], const Bytes& plain) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  Bytes out(plain.size());
  int length = 0;
  EVP_EncryptUpdate(context, out.data(), &length, plain.data(), static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(context);
  return out;
}

void drainUntilClosed(Peer& peer) {
  uint8_t byte = 0;
  while (peer.read(&byte, 1)) {
  }
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace fakerfb
