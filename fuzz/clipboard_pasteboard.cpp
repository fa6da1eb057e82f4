// The Apple pasteboard reader on any bytes: it answers 0 or -1, never reads
// past the data, lists each type once with an item, and what it read writes
// out so that reading that back and writing it again gives the same bytes
// (dynamic types lose their names on the wire, so the names may differ).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/connection/CYClipboard.h"
#include "foundation/ZLogger.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkListing(const CYClipboard* clipboard) {
  ZSmartPtr<ZMutableArray> types = clipboard->types();
  for (uint64_t i = 0; i < types->count(); ++i) {
    ZSmartPtr<ZString> type = types->objectAtIndexAs<ZString>(i);
    check(type != nullptr && type->length() > 0);
    check(clipboard->itemForType(type.get()) != nullptr);
    check(types->indexOfObject(type.get()) == i);
    check(!zIsText(type.get(), kCYClipboardTypeFileURL) && !zIsText(type.get(), kCYClipboardTypeDragImagePNG));
  }
  check((clipboard->bitmap() == nullptr) == (clipboard->rawData() == nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The writer logs every type it writes.
  ZLogger::shared()->setDefaultOutput(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZSmartPtr<ZData> bytes = ZData::createWithBytes(data, size);
  const ZSmartPtr<CYClipboard> clipboard = CYClipboard::create();
  const int32_t result = clipboard->loadAppleData(bytes.get());
  check(result == 0 || result == -1);
  checkListing(clipboard.get());

  const ZSmartPtr<ZData> written = clipboard->appleData();
  const ZSmartPtr<CYClipboard> again = CYClipboard::create();
  check(again->loadAppleData(written.get()) == 0);
  checkListing(again.get());
  check(again->types()->count() == clipboard->types()->count());
  check(again->appleData()->isEqual(written.get()));
  return 0;
}
