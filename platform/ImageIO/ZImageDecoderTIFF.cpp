#include "platform/ImageIO/ZImageDecoderTIFF.h"

#include <tiffio.h>

#include <bit>
#include <cstring>
#include <memory>

#include "foundation/ZAllocation.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "graphics2d/ZBitmap.h"
#include "platform/ImageIO/ZDecodedImage.h"

namespace {

ZClassRegistration<ZImageDecoderTIFF> s_registration(ZImageDecoder::kClassName);

bool isTIFF(const uint8_t* bytes, uint64_t length) {
  if (length < 4) return false;
  // Little-endian "II" then 42 (classic) or 43 (BigTIFF); big-endian "MM".
  const bool little = bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
  const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
  return little || big;
}

// The file libtiff reads: the caller's bytes, never written.
struct MemoryFile {
  const uint8_t* bytes;
  uint64_t length;
  uint64_t offset = 0;
};

tmsize_t readFile(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size < 0) return -1;
  const uint64_t left = file->offset < file->length ? file->length - file->offset : 0;
  const uint64_t count = uint64_t(size) < left ? uint64_t(size) : left;
  if (count > 0) std::memcpy(buffer, file->bytes + file->offset, size_t(count));
  file->offset += count;
  return tmsize_t(count);
}

tmsize_t writeFile(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekFile(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->offset;
  if (whence == SEEK_END) base = file->length;
  // Past the end is allowed (reads there give nothing); wrapping is not.
  if (offset > UINT64_MAX - base) return toff_t(-1);
  file->offset = base + offset;
  return file->offset;
}

int closeFile(thandle_t) { return 0; }

toff_t sizeOfFile(thandle_t handle) { return static_cast<MemoryFile*>(handle)->length; }

int mapFile(thandle_t, void**, toff_t*) { return 0; }

void unmapFile(thandle_t, void*, toff_t) {}

// Damaged files are the caller's result code, not lines on stderr.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsRelease {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TIFFRelease {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

bool readTIFF(const uint8_t* bytes, uint64_t length, ZDecodedImage& out) {
  const std::unique_ptr<TIFFOpenOptions, OptionsRelease> options(TIFFOpenOptionsAlloc());
  if (!options) return false;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(ZImageDecoderTIFF::kMaxSingleAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &quiet, nullptr);
  MemoryFile file{bytes, length};
  // "m": no mapping, every read goes through readFile.
  const std::unique_ptr<TIFF, TIFFRelease> tiff(TIFFClientOpenExt("memory", "rm", &file, &readFile, &writeFile,
                                                                  &seekFile, &closeFile, &sizeOfFile, &mapFile,
                                                                  &unmapFile, options.get()));
  if (!tiff) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || !zDecodedImageWithinLimits(width, height)) {
    return false;
  }
  char message[1024];
  if (!TIFFRGBAImageOK(tiff.get(), message)) return false;
  out.pixels = static_cast<uint8_t*>(zMalloc(size_t(width) * height * 4));
  if (!out.pixels) return false;
  out.width = width;
  out.height = height;
  // libtiff gives R, G, B, A bytes (its packed words in little-endian
  // memory) with the alpha already associated, top line first; it stops at
  // the first damaged strip or tile.
  out.premultiplied = true;
  static_assert(std::endian::native == std::endian::little, "libtiff's packed RGBA words read as R, G, B, A bytes");
  return TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(out.pixels),
                                   ORIENTATION_TOPLEFT, 1) == 1;
}

}  // namespace

int32_t ZImageDecoderTIFF::decodeData(const ZData* data, ZBitmap* bitmap) {
  if (!data || !bitmap || !zDecodedImageAcceptsTarget(bitmap)) return -1;
  if (!isTIFF(data->bytes(), data->length())) return -1;
  ZDecodedImage image;
  if (!readTIFF(data->bytes(), data->length(), image)) return -1;
  return zStoreDecodedImage(image, bitmap);
}
