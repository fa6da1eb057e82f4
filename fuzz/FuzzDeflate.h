#pragma once
// A server's wire built from fuzz input in chunks, so that the compressed
// encodings see their payloads inflate: each chunk is either plain bytes or
// bytes this side deflates into one of eight running streams (as a server
// keeps one per encoding, and Tight four), written behind the length field
// the encoding reads. A fuzzer mutating plain bytes reaches what the
// decoders do with inflated data, not only their zlib error paths.
//
// A chunk is a head byte, a BE16 length and that many bytes. The head's low
// two bits: 0 plain, 1 deflated behind a BE32 length (Zlib, ZRLE, the
// cursors), 2 behind a BE16 length (ZlibHex), 3 behind Tight's compact
// length; bits 2-4 pick the stream; bit 5 ends the stream with this chunk
// (a whole stream of its own, as region lists and user icons are), and the
// next chunk on it starts a new one.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class FuzzDeflater {
 public:
  FuzzDeflater() = default;
  FuzzDeflater(const FuzzDeflater&) = delete;
  FuzzDeflater& operator=(const FuzzDeflater&) = delete;
  ~FuzzDeflater() {
    for (Stream& stream : m_streams)
      if (stream.started) deflateEnd(&stream.z);
  }

  // The wire the chunks in data stand for; a chunk cut short by the end of
  // the input keeps what is there.
  std::string wireOf(const uint8_t* data, size_t size) {
    std::string wire;
    for (size_t at = 0; at < size;) {
      const uint8_t head = data[at++];
      size_t length = 0;
      for (int i = 0; i < 2 && at < size; ++i) length = length << 8 | data[at++];
      length = std::min(length, size - at);
      const std::string plain(reinterpret_cast<const char*>(data) + at, length);
      at += length;
      const int mode = head & 3;
      if (mode == 0) {
        wire += plain;
        continue;
      }
      const std::string packed = deflated(m_streams[(head >> 2) & 7], plain, head & 32);
      wire += lengthField(mode, packed.size()) + packed;
    }
    return wire;
  }

 private:
  struct Stream {
    z_stream z{};
    bool started = false;
  };

  static std::string deflated(Stream& stream, const std::string& plain, bool finish) {
    if (!stream.started) {
      stream.z = z_stream{};
      if (deflateInit(&stream.z, 6) != Z_OK) return {};
      stream.started = true;
    }
    std::string packed(deflateBound(&stream.z, plain.size()) + 64, '\0');
    stream.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.z.avail_in = static_cast<uInt>(plain.size());
    stream.z.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.z.avail_out = static_cast<uInt>(packed.size());
    ::deflate(&stream.z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    packed.resize(packed.size() - stream.z.avail_out);
    if (finish) {
      deflateEnd(&stream.z);
      stream.started = false;
    }
    return packed;
  }

  static std::string lengthField(int mode, size_t length) {
    const auto n = static_cast<uint32_t>(length);
    if (mode == 1)
      return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    if (mode == 2) return {static_cast<char>(n >> 8), static_cast<char>(n)};
    // Tight: seven bits a byte, the high bit saying another follows, and a
    // third byte of eight.
    std::string field(1, static_cast<char>(n & 0x7F));
    if (n > 0x7F) {
      field[0] = static_cast<char>(field[0] | 0x80);
      field += static_cast<char>((n >> 7) & 0x7F);
      if (n > 0x3FFF) {
        field[1] = static_cast<char>(field[1] | 0x80);
        field += static_cast<char>(n >> 14);
      }
    }
    return field;
  }

  std::array<Stream, 8> m_streams;
};
