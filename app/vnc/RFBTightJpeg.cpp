#include "app/vnc/RFBTightJpeg.h"

#include <algorithm>
#include <iterator>

#include "foundation/ZLogger.h"

namespace {

constexpr const char* kTag = "RFBDecoderTight";

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
// The markers the walk of a header knows.
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kQuantizationTables = 0xDB;
constexpr uint8_t kHuffmanTables = 0xC4;

}  // namespace

RFBTightJpeg::~RFBTightJpeg() {
  if (m_created) jpeg_destroy_decompress(&m_info);
}

void RFBTightJpeg::fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

void RFBTightJpeg::message(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  info->err->format_message(info, text);
  zLog(kTag, nullptr, 3, "libjpeg: %s", text);
}

void RFBTightJpeg::initSource(j_decompress_ptr info) { reinterpret_cast<Source*>(info->src)->ranOut = false; }

// Past the end there is only an end-of-image marker, so libjpeg stops rather
// than reading the data again.
boolean RFBTightJpeg::fill(j_decompress_ptr info) {
  auto* source = reinterpret_cast<Source*>(info->src);
  source->ranOut = true;
  source->manager.next_input_byte = kEndOfImage;
  source->manager.bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void RFBTightJpeg::skip(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<Source*>(info->src);
  if (count <= 0) return;
  if (static_cast<size_t>(count) <= source->manager.bytes_in_buffer) {
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= static_cast<size_t>(count);
    return;
  }
  fill(info);
}

void RFBTightJpeg::terminate(j_decompress_ptr) {}

void RFBTightJpeg::create() {
  m_info.err = jpeg_std_error(&m_errors.manager);
  m_errors.manager.error_exit = fail;
  m_errors.manager.output_message = message;
  jpeg_create_decompress(&m_info);
  m_source.manager.init_source = initSource;
  m_source.manager.fill_input_buffer = fill;
  m_source.manager.skip_input_data = skip;
  m_source.manager.resync_to_restart = jpeg_resync_to_restart;
  m_source.manager.term_source = terminate;
  m_info.src = &m_source.manager;
  for (JQUANT_TBL*& table : m_quantTables) table = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&m_info));
  for (JHUFF_TBL*& table : m_dcTables) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&m_info));
  for (JHUFF_TBL*& table : m_acTables) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&m_info));
  m_created = true;
}

void RFBTightJpeg::prepareTables(const uint8_t* data, size_t length) {
  std::fill(std::begin(m_info.quant_tbl_ptrs), std::end(m_info.quant_tbl_ptrs), nullptr);
  std::fill(std::begin(m_info.dc_huff_tbl_ptrs), std::end(m_info.dc_huff_tbl_ptrs), nullptr);
  std::fill(std::begin(m_info.ac_huff_tbl_ptrs), std::end(m_info.ac_huff_tbl_ptrs), nullptr);
  // The marker segments from the start of image to the start of the scan,
  // walked as libjpeg walks them; at anything else the walk stops, and the
  // tables defined further on are made by libjpeg as for a fresh image.
  if (length < 2 || data[0] != 0xFF || data[1] != kStartOfImage) return;
  size_t at = 2;
  for (;;) {
    if (at >= length || data[at] != 0xFF) return;
    while (at < length && data[at] == 0xFF) ++at;
    if (at >= length) return;
    const uint8_t marker = data[at++];
    if (marker == kStartOfScan || marker == JPEG_EOI || marker == kStartOfImage || marker == 0) return;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (at + 2 > length) return;
    const size_t segment = size_t{data[at]} << 8 | data[at + 1];
    if (segment < 2 || at + segment > length) return;
    const uint8_t* p = data + at + 2;
    const uint8_t* end = data + at + segment;
    at += segment;
    if (marker == kQuantizationTables) {
      while (p < end) {
        const uint8_t n = *p & 0x0F;
        const size_t size = 1 + ((*p >> 4) ? 128 : 64);
        if (n >= NUM_QUANT_TBLS || static_cast<size_t>(end - p) < size) return;
        m_info.quant_tbl_ptrs[n] = m_quantTables[n];
        p += size;
      }
    } else if (marker == kHuffmanTables) {
      while (p < end) {
        if (end - p < 17) return;
        const uint8_t index = *p;
        size_t count = 0;
        for (int i = 1; i <= 16; ++i) count += p[i];
        if ((index & 0x0F) >= NUM_HUFF_TBLS || (index & 0xE0) || static_cast<size_t>(end - p) < 17 + count) return;
        if (index & 0x10)
          m_info.ac_huff_tbl_ptrs[index & 0x0F] = m_acTables[index & 0x0F];
        else
          m_info.dc_huff_tbl_ptrs[index & 0x0F] = m_dcTables[index & 0x0F];
        p += 17 + count;
      }
    }
  }
}

int32_t RFBTightJpeg::decode(const uint8_t* data, size_t length, int64_t width, int64_t height, bool bgra,
                             Target& target) {
  // Each image has only the tables its own header defines, as with a fresh
  // decompressor: one image's tables never decode another. Tables libjpeg
  // makes itself (defined past the header, or its default Huffman tables)
  // are kept until the decompressor is made again.
  if (m_created && m_images == kImagesPerDecompressor) {
    jpeg_destroy_decompress(&m_info);
    m_created = false;
  }
  if (!m_created) {
    if (setjmp(m_errors.jump)) {
      // Only running out of memory fails here: the next rectangle tries again.
      jpeg_destroy_decompress(&m_info);
      zLog(kTag, nullptr, 2, "invalid JPEG data received.");
      return kBadData;
    }
    create();
    m_images = 0;
  }
  ++m_images;
  prepareTables(data, length);
  m_source.manager.next_input_byte = data;
  m_source.manager.bytes_in_buffer = length;
  m_source.ranOut = false;
  // The entropy decoder stops at any marker and never reads past one it
  // cannot use, so data ending with the end-of-image marker is never read
  // past once the header has left it unread.
  const bool endsWithMarker = length >= 2 && data[length - 2] == 0xFF && data[length - 1] == JPEG_EOI;
  return run(width, height, bgra, endsWithMarker, target);
}

int32_t RFBTightJpeg::run(int64_t width, int64_t height, bool bgra, bool endsWithMarker, Target& target) {
  // Plain C state only from here on: a libjpeg failure jumps back past it.
  m_openCount = 0;
  if (setjmp(m_errors.jump)) {
    if (m_openCount > 0) target.abandon(m_openY, m_openCount);
    jpeg_abort_decompress(&m_info);
    zLog(kTag, nullptr, 2, "invalid JPEG data received.");
    return kBadData;
  }
  jpeg_read_header(&m_info, TRUE);
  // The header's size decides what jpeg_start_decompress allocates (the
  // whole image's coefficients for a progressive one), so an image that is
  // not the rectangle's is refused before that.
  if (static_cast<int64_t>(m_info.image_width) != width || static_cast<int64_t>(m_info.image_height) != height) {
    zLog(kTag, nullptr, 2, "invalid JPEG data received: %u x %u in a %lld x %lld rectangle.", m_info.image_width,
         m_info.image_height, static_cast<long long>(width), static_cast<long long>(height));
    jpeg_abort_decompress(&m_info);
    return kBadData;
  }
  m_info.out_color_space = bgra ? JCS_EXT_BGRA : JCS_EXT_RGBA;
  jpeg_start_decompress(&m_info);
  const bool final = endsWithMarker && !m_source.ranOut && m_source.manager.bytes_in_buffer >= 2;
  JSAMPROW rows[kBatchRows];
  for (int64_t y = 0; y < height;) {
    const int64_t count = target.open(y, std::min(kBatchRows, height - y), final, rows);
    m_openY = y;
    m_openCount = count;
    int64_t done = 0;
    while (done < count) {
      const JDIMENSION made = jpeg_read_scanlines(&m_info, rows + done, static_cast<JDIMENSION>(count - done));
      // Each call decodes its new data before it gives rows, so the rows of
      // the call that ran out are the first made from past the end.
      if (m_source.ranOut) {
        m_openCount = 0;
        target.close(y, done);
        jpeg_abort_decompress(&m_info);
        return kEndedEarly;
      }
      if (made == 0) {
        // Only a suspending source gives no row, and this one never suspends.
        m_openCount = 0;
        target.close(y, done);
        jpeg_abort_decompress(&m_info);
        return kBadData;
      }
      done += made;
    }
    m_openCount = 0;
    target.close(y, count);
    y += count;
  }
  jpeg_finish_decompress(&m_info);
  return kDone;
}
