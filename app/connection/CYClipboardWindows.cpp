// Windows clipboard formats: the HTML format (a header of labelled byte
// offsets in front of the document) read into plain HTML, and the 32-bit
// device-independent bitmap built from the clipboard's image.

#include <cstring>

#include "app/connection/CYClipboard.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"

namespace {

constexpr char kStartHTML[] = "StartHTML:";
constexpr char kEndHTML[] = "EndHTML:";
constexpr char kStartFragment[] = "StartFragment:";

constexpr uint64_t kDIBHeaderSize = 40;

// The first occurrence of the label at or after `from`; not found past the end.
ZRange findLabel(const ZData* data, const char* label, int64_t from) {
  if (uint64_t(from) > data->length()) return ZRange::notFound();
  return ZData::rangeOfBytes(data, label, std::strlen(label), 0, {from, int64_t(data->length()) - from});
}

// The decimal number between two offsets, as the foundation reads integers
// (surrounding blanks and line breaks skipped, 0 for anything else); false
// when the bytes are not UTF-8.
bool numberBetween(const ZData* data, int64_t start, int64_t end, int64_t* value) {
  ZSmartPtr<ZString> text =
      ZString::createWithBytes(data->bytes() + start, uint64_t(end - start), kZStringEncodingUTF8);
  if (!text) return false;
  *value = text->intValue();
  return true;
}

void putLE32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

}  // namespace

int32_t CYClipboard::setWindowsHTML(const ZData* data) {
  if (!data) return -1;
  const ZRange start = findLabel(data, kStartHTML, 0);
  if (!start.found()) return -1;
  const ZRange end = findLabel(data, kEndHTML, start.location + 1);
  if (!end.found()) return -1;
  const ZRange fragment = findLabel(data, kStartFragment, end.location + 1);
  if (!fragment.found()) return -1;
  // Each number runs from its label's end to the next label (the labels
  // share no suffix with a prefix of the next, so they cannot overlap).
  const int64_t startText = start.location + start.length, endText = end.location + end.length;
  int64_t htmlStart = 0, htmlEnd = 0;
  if (!numberBetween(data, startText, end.location, &htmlStart) ||
      !numberBetween(data, endText, fragment.location, &htmlEnd))
    return -1;
  // The offsets come from the block's sender: the document must lie inside
  // the block, in order.
  if (htmlStart < 0 || htmlEnd < htmlStart || uint64_t(htmlEnd) > data->length()) return -1;
  ZSmartPtr<ZMutableString> html =
      ZMutableString::createWithBytes(data->bytes() + htmlStart, uint64_t(htmlEnd - htmlStart), kZStringEncodingUTF8);
  if (!html) return -1;
  html->replaceOccurrences(zString("\r\n").get(), zString("\n").get(), 0);
  ZSmartPtr<ZData> utf8 = html->dataUsingEncoding(kZStringEncodingUTF8);
  if (!utf8) return -1;
  static constexpr uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
  ZSmartPtr<ZMutableData> stored = ZMutableData::createWithBytes(kByteOrderMark, sizeof kByteOrderMark);
  if (stored->appendData(utf8.get()) != 0) return -1;
  return setHTML(stored.get());
}

ZSmartPtr<ZData> CYClipboard::dib() {
  if (ZSmartPtr<ZData> stored = dataForType(cyClipboardName<kCYClipboardTypeDIB>())) return stored;
  ZSmartPtr<ZData> image = png();
  if (!image) image = tiff();
  if (!image) image = jpeg();
  if (!image) return nullptr;
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(kZBitmapFormatBGRA32);
  if (ZImageDecoder::decode(image.get(), bitmap.get()) < 0 || !bitmap->data()) return nullptr;
  const ZIntSize size = bitmap->size();
  if (size.width <= 0 || size.height <= 0) return nullptr;
  const uint64_t rowBytes = uint64_t(size.width) * 4;
  ZSmartPtr<ZMutableData> dib = ZMutableData::createWithLength(kDIBHeaderSize + rowBytes * uint64_t(size.height));
  if (!dib) return nullptr;
  uint8_t* out = dib->mutableBytes();
  // The information header: size, width, height (positive: bottom-up rows),
  // one plane, 32 bits, no compression; the rest stays 0.
  putLE32(out, uint32_t(kDIBHeaderSize));
  putLE32(out + 4, uint32_t(size.width));
  putLE32(out + 8, uint32_t(size.height));
  out[12] = 1;
  out[14] = 32;
  // BGRA32 already stores blue, green, red, alpha; rows may be padded, so
  // only each row's pixels are taken.
  uint8_t* row = out + kDIBHeaderSize;
  for (int64_t y = size.height - 1; y >= 0; --y, row += rowBytes) std::memcpy(row, bitmap->rowPointer(y), rowBytes);
  setDIB(dib.get());
  return dib;
}
