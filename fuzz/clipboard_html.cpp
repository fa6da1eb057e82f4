// The Windows clipboard HTML reader on any bytes: it answers 0 or -1; on -1
// the clipboard keeps what it held, on 0 it holds the byte-order mark and
// UTF-8 text no longer than the block allows, and the reader
// never reads past the block.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/connection/CYClipboard.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZSmartPtr<ZData> block = ZData::createWithBytes(data, size);
  const ZSmartPtr<ZData> earlier = ZData::createWithBytes("earlier", 7);
  const ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  clipboard->setHTML(earlier.get());
  const int32_t result = clipboard->setWindowsHTML(block.get());
  check(result == 0 || result == -1);
  check(clipboard->types()->count() == 1);
  const ZSmartPtr<ZData> html = clipboard->html();
  check(html != nullptr);
  if (result == -1) {
    check(html == earlier);
    return 0;
  }
  check(html->length() >= 3 && html->length() <= size + 3);
  check(std::memcmp(html->bytes(), "\xEF\xBB\xBF", 3) == 0);
  const ZSmartPtr<ZString> text = ZString::createWithBytes(html->bytes() + 3, html->length() - 3, kZStringEncodingUTF8);
  check(text != nullptr);
  return 0;
}
