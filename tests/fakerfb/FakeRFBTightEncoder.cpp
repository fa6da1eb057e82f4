#include "tests/fakerfb/FakeRFBTightEncoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "tests/fakerfb/FakeRFBMessages.h"

namespace fakerfb {

namespace {

uint32_t red(uint32_t rgb) { return rgb >> 16 & 0xFF; }
uint32_t green(uint32_t rgb) { return rgb >> 8 & 0xFF; }
uint32_t blue(uint32_t rgb) { return rgb & 0xFF; }

uint16_t rgb565(uint32_t rgb) {
  return static_cast<uint16_t>((red(rgb) >> 3) << 11 | (green(rgb) >> 2) << 5 | blue(rgb) >> 3);
}

}  // namespace

TightEncoder::TightEncoder(int bitsPerPixel) : m_bitsPerPixel(bitsPerPixel) {}

TightEncoder::~TightEncoder() {
  for (int i = 0; i < 4; ++i) {
    if (m_started[i]) deflateEnd(&m_streams[i]);
  }
}

void TightEncoder::restart(int stream) {
  if (m_started[stream]) deflateEnd(&m_streams[stream]);
  m_started[stream] = false;
}

Bytes TightEncoder::tpixel(uint32_t rgb) const {
  switch (m_bitsPerPixel) {
    case 32: return {static_cast<uint8_t>(red(rgb)), static_cast<uint8_t>(green(rgb)), static_cast<uint8_t>(blue(rgb))};
    case 16: {
      const uint16_t v = rgb565(rgb);
      return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    }
    default: return {static_cast<uint8_t>(red(rgb) >> 5 | (green(rgb) >> 5) << 3 | (blue(rgb) >> 6) << 6)};
  }
}

uint32_t TightEncoder::shown(uint32_t rgb, Filter filter) const {
  switch (m_bitsPerPixel) {
    case 32: return rgb & 0xFFFFFF;
    case 16: {
      const uint32_t r = red(rgb) >> 3, g = green(rgb) >> 2, b = blue(rgb) >> 3;
      if (filter == Filter::kGradient) return r << 19 | g << 10 | b << 3;
      return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    default: return (red(rgb) >> 5) << 21 | (green(rgb) >> 5) << 13 | (blue(rgb) >> 6) << 6;
  }
}

Bytes TightEncoder::compactLength(uint32_t length) {
  Bytes bytes{static_cast<uint8_t>(length & 0x7F)};
  if (length > 0x7F) {
    bytes[0] |= 0x80;
    bytes.push_back(static_cast<uint8_t>(length >> 7 & 0x7F));
    if (length > 0x3FFF) {
      bytes[1] |= 0x80;
      bytes.push_back(static_cast<uint8_t>(length >> 14));
    }
  }
  return bytes;
}

Bytes TightEncoder::update(uint16_t x, uint16_t y, uint16_t width, uint16_t height, const Bytes& payload) {
  return updateHead(1) + rectHead(x, y, width, height, 7) + payload;
}

Bytes TightEncoder::fill(uint32_t rgb, uint8_t resets) {
  for (int i = 0; i < 4; ++i) {
    if (resets >> i & 1) restart(i);
  }
  return Bytes{static_cast<uint8_t>(0x80 | (resets & 15))} + tpixel(rgb);
}

Bytes TightEncoder::filtered(const std::vector<uint32_t>& pixels, int width, int height, Filter filter) {
  Bytes out;
  if (filter == Filter::kPalette) {
    std::map<uint32_t, int> index;
    for (uint32_t p : pixels) index.emplace(p, static_cast<int>(index.size()));
    if (index.size() == 2) {
      const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
      for (int y = 0; y < height; ++y) {
        Bytes row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
          if (index[pixels[static_cast<size_t>(y) * width + x]]) row[static_cast<size_t>(x) / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
      }
    } else {
      for (uint32_t p : pixels) out.push_back(static_cast<uint8_t>(index[p]));
    }
    return out;
  }
  if (filter == Filter::kGradient && (m_bitsPerPixel == 32 || m_bitsPerPixel == 16)) {
    // Components as sent: 8 bits each, or RGB565's 5, 6 and 5.
    const bool narrow = m_bitsPerPixel == 16;
    const int maxima[3] = {narrow ? 31 : 255, narrow ? 63 : 255, narrow ? 31 : 255};
    auto component = [&](int x, int y, int c) -> int {
      if (x < 0 || y < 0) return 0;
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      const uint32_t v = c == 0 ? red(p) : c == 1 ? green(p) : blue(p);
      return static_cast<int>(narrow ? (c == 1 ? v >> 2 : v >> 3) : v);
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        int residual[3];
        for (int c = 0; c < 3; ++c) {
          const int guess =
              std::clamp(component(x - 1, y, c) + component(x, y - 1, c) - component(x - 1, y - 1, c), 0, maxima[c]);
          residual[c] = (component(x, y, c) - guess) & maxima[c];
        }
        if (narrow) {
          const int v = residual[0] << 11 | residual[1] << 5 | residual[2];
          out.push_back(static_cast<uint8_t>(v));
          out.push_back(static_cast<uint8_t>(v >> 8));
        } else {
          for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(residual[c]));
        }
      }
    }
    return out;
  }
  for (uint32_t p : pixels) {
    const Bytes one = tpixel(p);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

Bytes TightEncoder::deflateOn(int stream, const Bytes& plain, int level) {
  z_stream& z = m_streams[stream];
  if (!m_started[stream]) {
    z = z_stream{};
    if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflateInit");
    m_started[stream] = true;
  }
  Bytes out(deflateBound(&z, static_cast<uLong>(plain.size())) + 64);
  z.next_in = const_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_SYNC_FLUSH) != Z_OK || z.avail_in != 0) throw std::runtime_error("deflate");
  out.resize(out.size() - z.avail_out);
  return out;
}

Bytes TightEncoder::basic(const std::vector<uint32_t>& pixels, int width, int height, Filter filter,
                          const Options& options) {
  for (int i = 0; i < 4; ++i) {
    if (options.resets >> i & 1) restart(i);
  }
  Bytes head{static_cast<uint8_t>((options.resets & 15) | (options.stream & 3) << 4)};
  if (filter != Filter::kNone) {
    head[0] |= 0x40;
    head.push_back(filter == Filter::kCopy ? 0 : filter == Filter::kPalette ? 1 : 2);
  }
  if (filter == Filter::kPalette) {
    std::vector<uint32_t> order;
    for (uint32_t p : pixels) {
      if (std::find(order.begin(), order.end(), p) == order.end()) order.push_back(p);
    }
    head.push_back(static_cast<uint8_t>(order.size() - 1));
    for (uint32_t colour : order) {
      const Bytes one = tpixel(colour);
      head.insert(head.end(), one.begin(), one.end());
    }
  }
  const Bytes data = filtered(pixels, width, height, filter);
  if (data.size() < 12) return head + data;
  const Bytes packed = deflateOn(options.stream & 3, data, options.level);
  return head + compactLength(static_cast<uint32_t>(packed.size())) + packed;
}

Bytes TightEncoder::jpeg(const std::vector<uint32_t>& pixels, int width, int height, int quality, uint8_t resets,
                         bool optimizedTables) {
  for (int i = 0; i < 4; ++i) {
    if (resets >> i & 1) restart(i);
  }
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = optimizedTables ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  Bytes row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      row[3 * x] = static_cast<uint8_t>(red(p));
      row[3 * x + 1] = static_cast<uint8_t>(green(p));
      row[3 * x + 2] = static_cast<uint8_t>(blue(p));
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const Bytes image(buffer, buffer + size);
  std::free(buffer);
  return Bytes{static_cast<uint8_t>(0x90 | (resets & 15))} + compactLength(static_cast<uint32_t>(image.size())) + image;
}

}  // namespace fakerfb
