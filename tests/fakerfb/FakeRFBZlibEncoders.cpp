#include "tests/fakerfb/FakeRFBZlibEncoders.h"

#include <zlib.h>

namespace fakerfb {

namespace {

void putBE16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void putBE32(Bytes& out, uint32_t v) {
  putBE16(out, v >> 16);
  putBE16(out, v);
}
void putPixel(Bytes& out, uint32_t pixel, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(pixel >> (8 * i)));
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

struct DeflateStream::State {
  z_stream stream{};
};

DeflateStream::DeflateStream(int level) : m_state(new State) { deflateInit(&m_state->stream, level); }

DeflateStream::~DeflateStream() {
  deflateEnd(&m_state->stream);
  delete m_state;
}

Bytes DeflateStream::push(const Bytes& plain) {
  z_stream& stream = m_state->stream;
  Bytes out(deflateBound(&stream, plain.size()) + 64);
  stream.next_in = const_cast<Bytef*>(plain.data());
  stream.avail_in = static_cast<uInt>(plain.size());
  size_t written = 0;
  do {
    if (written == out.size()) out.resize(out.size() * 2);
    stream.next_out = out.data() + written;
    stream.avail_out = static_cast<uInt>(out.size() - written);
    deflate(&stream, Z_SYNC_FLUSH);
    written = out.size() - stream.avail_out;
  } while (stream.avail_out == 0);
  out.resize(written);
  return out;
}

Bytes lengthPrefixed(const Bytes& compressed) {
  Bytes out;
  putBE32(out, static_cast<uint32_t>(compressed.size()));
  append(out, compressed);
  return out;
}

// Rows of pixels of `bits` bits, each row padded to a byte, the leftmost
// pixel in the top bits.
Bytes packedRows(const std::vector<uint8_t>& values, uint32_t width, uint32_t height, uint32_t bits) {
  const uint32_t rowBytes = (width * bits + 7) / 8;
  Bytes out(rowBytes * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t at = x * bits;
      const uint32_t value = values[y * width + x] & ((1u << bits) - 1);
      out[y * rowBytes + at / 8] |= static_cast<uint8_t>(value << (8 - bits - at % 8));
    }
  }
  return out;
}

Bytes monoRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
  std::vector<uint8_t> bits(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) bits[i] = pixels[i] != 0;
  return packedRows(bits, width, height, 1);
}

Bytes grey4Rows(const std::vector<uint8_t>& levels, uint32_t width, uint32_t height) {
  return packedRows(levels, width, height, 4);
}

Bytes bigEndian555(const std::vector<uint16_t>& colours) {
  Bytes out;
  for (uint16_t colour : colours) putBE16(out, colour & 0x7FFF);
  return out;
}

RegionList regionList(const std::vector<RegionRecord>& records, uint32_t bytesPerPixel) {
  Bytes plain;
  for (const RegionRecord& record : records) {
    putBE16(plain, record.x);
    putBE16(plain, record.y);
    putBE16(plain, record.width);
    putBE16(plain, record.height);
    putBE32(plain, record.type);
    const uint32_t area = uint32_t{record.width} * record.height;
    Bytes mask(((area + 7) & ~7u), 0);
    for (uint32_t i = 0; i < record.mask.size(); ++i)
      if (record.mask[i]) mask[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    switch (record.type) {
      case 0:
      case 0xFFFF0005:
        for (uint32_t pixel : record.pixels) putPixel(plain, pixel, bytesPerPixel);
        break;
      case 0xFFFF0002:
        append(plain, mask);
        for (uint32_t pixel : record.pixels) putPixel(plain, pixel, bytesPerPixel);
        break;
      case 0xFFFF0003:
        append(plain, mask);
        putPixel(plain, record.colour0, bytesPerPixel);
        putPixel(plain, record.colour1, bytesPerPixel);
        break;
      default: break;
    }
  }
  RegionList list;
  list.x = static_cast<uint16_t>(records.size());
  list.y = static_cast<uint16_t>(plain.size() & 0xFFFF);
  list.width = static_cast<uint16_t>(plain.size() >> 16);
  uLongf size = compressBound(plain.size());
  Bytes compressed(size);
  compress(compressed.data(), &size, plain.data(), plain.size());
  compressed.resize(size);
  list.payload = lengthPrefixed(compressed);
  return list;
}

Bytes ZlibHexWriter::rawTile(const std::vector<uint32_t>& pixels, uint32_t bytesPerPixel) {
  Bytes out{1};
  for (uint32_t pixel : pixels) putPixel(out, pixel, bytesPerPixel);
  return out;
}

Bytes ZlibHexWriter::compressedRawTile(const std::vector<uint32_t>& pixels, uint32_t bytesPerPixel) {
  Bytes plain;
  for (uint32_t pixel : pixels) putPixel(plain, pixel, bytesPerPixel);
  const Bytes compressed = m_raw.push(plain);
  Bytes out{32};
  putBE16(out, static_cast<uint32_t>(compressed.size()));
  append(out, compressed);
  return out;
}

Bytes ZlibHexWriter::hextileTile(bool compressed, const uint32_t* background, const uint32_t* foreground,
                                 const std::vector<Subrect>& subrects, uint32_t bytesPerPixel) {
  bool coloured = false;
  for (const Subrect& subrect : subrects) coloured |= subrect.coloured;
  uint8_t subencoding = 0;
  Bytes body;
  if (background) {
    subencoding |= 2;
    putPixel(body, *background, bytesPerPixel);
  }
  if (foreground) {
    subencoding |= 4;
    putPixel(body, *foreground, bytesPerPixel);
  }
  if (!subrects.empty()) {
    subencoding |= coloured ? 8 | 16 : 8;
    body.push_back(static_cast<uint8_t>(subrects.size()));
    for (const Subrect& subrect : subrects) {
      if (coloured) putPixel(body, subrect.colour, bytesPerPixel);
      body.push_back(static_cast<uint8_t>(subrect.x << 4 | subrect.y));
      body.push_back(static_cast<uint8_t>((subrect.width - 1) << 4 | (subrect.height - 1)));
    }
  }
  if (!compressed) {
    Bytes out{subencoding};
    append(out, body);
    return out;
  }
  const Bytes deflated = m_hextile.push(body);
  Bytes out{static_cast<uint8_t>(subencoding | 64)};
  putBE16(out, static_cast<uint32_t>(deflated.size()));
  append(out, deflated);
  return out;
}

namespace zrle {

Bytes cpixel(uint32_t pixel, uint32_t bytesPerPixel) {
  Bytes out;
  putPixel(out, pixel, bytesPerPixel == 4 ? 3 : bytesPerPixel);
  return out;
}

Bytes raw(const std::vector<uint32_t>& pixels, uint32_t bytesPerPixel) {
  Bytes out{0};
  for (uint32_t pixel : pixels) append(out, cpixel(pixel, bytesPerPixel));
  return out;
}

Bytes solid(uint32_t pixel, uint32_t bytesPerPixel) {
  Bytes out{1};
  append(out, cpixel(pixel, bytesPerPixel));
  return out;
}

Bytes packed(const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indices, uint32_t width,
             uint32_t bytesPerPixel) {
  Bytes out{static_cast<uint8_t>(palette.size())};
  for (uint32_t colour : palette) append(out, cpixel(colour, bytesPerPixel));
  const size_t size = palette.size();
  const uint32_t bits = size == 2 ? 1 : size <= 4 ? 2 : size <= 16 ? 4 : 8;
  const uint32_t height = static_cast<uint32_t>(indices.size() / width);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t byte = 0, used = 0;
    for (uint32_t x = 0; x < width; ++x) {
      byte = byte << bits | indices[y * width + x];
      used += bits;
      if (used == 8) {
        out.push_back(static_cast<uint8_t>(byte));
        byte = used = 0;
      }
    }
    if (used > 0) out.push_back(static_cast<uint8_t>(byte << (8 - used)));
  }
  return out;
}

Bytes runLength(uint32_t length) {
  Bytes out;
  uint32_t rest = length - 1;
  while (rest >= 255) {
    out.push_back(255);
    rest -= 255;
  }
  out.push_back(static_cast<uint8_t>(rest));
  return out;
}

Bytes plainRuns(const std::vector<std::pair<uint32_t, uint32_t>>& runs, uint32_t bytesPerPixel) {
  Bytes out{128};
  for (const auto& [pixel, length] : runs) {
    append(out, cpixel(pixel, bytesPerPixel));
    append(out, runLength(length));
  }
  return out;
}

Bytes paletteRuns(const std::vector<uint32_t>& palette, const std::vector<std::pair<uint8_t, uint32_t>>& runs,
                  uint32_t bytesPerPixel) {
  Bytes out{static_cast<uint8_t>(128 + palette.size())};
  for (uint32_t colour : palette) append(out, cpixel(colour, bytesPerPixel));
  for (const auto& [index, length] : runs) {
    if (length == 1) {
      out.push_back(index);
    } else {
      out.push_back(static_cast<uint8_t>(index | 128));
      append(out, runLength(length));
    }
  }
  return out;
}

}  // namespace zrle

}  // namespace fakerfb
