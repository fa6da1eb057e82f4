// The extended-clipboard provide reader on any bytes: the first byte picks
// whether the rest is taken as the compressed payload itself or is first
// deflated (so the reader's own parsing is reached), the next four are the
// flags. It answers 0, -1 or -130, never reads outside the payload, and a
// text it stored goes out and comes back unchanged.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/vnc/RFBClipboard.h"
#include "foundation/ZLogger.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> deflateSync(const uint8_t* data, size_t size) {
  z_stream stream{};
  check(deflateInit(&stream, 6) == Z_OK);
  std::vector<uint8_t> out(deflateBound(&stream, size) + 64);
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  check(deflate(&stream, Z_SYNC_FLUSH) == Z_OK);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZLogger::shared()->setDefaultOutput(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool deflated = data[0] & 1;
  const uint32_t flags = static_cast<uint32_t>(data[1]) << 24 | static_cast<uint32_t>(data[2]) << 16 |
                         static_cast<uint32_t>(data[3]) << 8 | data[4];
  std::vector<uint8_t> payload(data + 5, data + size);
  if (deflated) payload = deflateSync(payload.data(), payload.size());

  const ZSmartPtr<RFBClipboard> clipboard = RFBClipboard::create();
  const int32_t result = clipboard->readExtendedProvideBytes(flags, payload.data(), payload.size());
  check(result == 0 || result == -1 || result == -130);

  const ZSmartPtr<ZString> text = clipboard->text();
  if (!text) return 0;
  clipboard->setServerCapabilities(0x0100000F, 0, 0, 0, 0);
  uint32_t outFlags = 0;
  ZSmartPtr<ZData> provided;
  check(clipboard->extendedProvidePayload(&outFlags, &provided) == 0);
  check(outFlags & kRFBClipboardFormatText);
  const ZSmartPtr<RFBClipboard> again = RFBClipboard::create();
  check(again->readExtendedProvideBytes(outFlags, provided->bytes(), provided->length()) == 0);
  const ZSmartPtr<ZString> back = again->text();
  check(back && back->isEqual(text.get()));
  return 0;
}
