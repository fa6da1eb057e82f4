#pragma once
// One libjpeg decompressor kept for a decoder lane's whole life and used for
// each of its JPEG rectangles in turn, so a rectangle costs libjpeg's
// per-image work only. Rows go where the caller's target says: straight into
// the frame buffer's rows, or into a scratch buffer that is then drawn.
//
// libjpeg reports errors by a longjmp into decode, which answers them with a
// result; the decompressor is then reset for the next rectangle.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// After the headers it needs for size_t and FILE.
#include <jpeglib.h>

#include "app/vnc/RFBDecodeResults.h"

class RFBTightJpeg {
 public:
  // Where a batch of decoded rows goes.
  class Target {
   public:
    // Row pointers for up to `count` rows from row y of the rectangle: how
    // many it gave (at least one). With `final`, the rows are sure to be
    // kept, so they may go where they cannot be taken back.
    virtual int64_t open(int64_t y, int64_t count, bool final, JSAMPROW* rows) = 0;
    // Of the rows opened at y, the first `kept` are decoded and to be shown.
    virtual void close(int64_t y, int64_t kept) = 0;
    // libjpeg failed while the `count` rows opened at y were being decoded:
    // any of them may be partly written.
    virtual void abandon(int64_t y, int64_t count) = 0;

   protected:
    ~Target() = default;
  };

  static constexpr int32_t kDone = 0;
  static constexpr int32_t kEndedEarly = 1;
  static constexpr int32_t kBadData = RFBDecodeResults::kBadData;
  // Rows handed to libjpeg in one batch.
  static constexpr int64_t kBatchRows = 16;

  RFBTightJpeg() = default;
  ~RFBTightJpeg();
  RFBTightJpeg(const RFBTightJpeg&) = delete;
  RFBTightJpeg& operator=(const RFBTightJpeg&) = delete;

  // Decodes a width × height image, 4 bytes a pixel, blue first with bgra,
  // else red first, the fourth byte opaque. kDone; kEndedEarly when the data
  // ran out, the rows decoded before kept; kBadData for data libjpeg refuses
  // or an image of another size.
  int32_t decode(const uint8_t* data, size_t length, int64_t width, int64_t height, bool bgra, Target& target);


 private:
  struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
  };
  struct Source {
    jpeg_source_mgr manager;
    bool ranOut;
  };
  static void fail(j_common_ptr info);
  static void message(j_common_ptr info);
  static void initSource(j_decompress_ptr info);
  static boolean fill(j_decompress_ptr info);
  static void skip(j_decompress_ptr info, long count);
  static void terminate(j_decompress_ptr info);
  void create();
  // Points the decompressor at its kept tables for those the image's header
  // defines, and at none for the rest, so that a table the image lacks is
  // missing (or libjpeg's default), never an earlier image's.
  void prepareTables(const uint8_t* data, size_t length);
  int32_t run(int64_t width, int64_t height, bool bgra, bool endsWithMarker, Target& target);

  // Images decoded before the decompressor is made again, which bounds what
  // their tables take.
  static constexpr int kImagesPerDecompressor = 64;

  // Tables made once a decompressor, which the next image's own tables
  // overwrite, rather than tables made for each image.
  JQUANT_TBL* m_quantTables[NUM_QUANT_TBLS] = {};
  JHUFF_TBL* m_dcTables[NUM_HUFF_TBLS] = {};
  JHUFF_TBL* m_acTables[NUM_HUFF_TBLS] = {};
  bool m_created = false;
  int m_images = 0;
  // The batch being decoded, for a failure's jump to give back: kept here,
  // since the jump leaves run's own variables unknown.
  int64_t m_openY = 0;
  int64_t m_openCount = 0;
  jpeg_decompress_struct m_info{};
  Errors m_errors{};
  Source m_source{};
};
