// The sync state reader on arbitrary bytes. Whatever it takes must hold only
// names, and saving it and reading the save back must give the same lists.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "http/ZDropboxLocalState.h"

namespace {

void checkNames(const ZArray* names) {
  for (uint64_t index = 0; index < names->count(); ++index) {
    if (!names->objectAtIndexAs<ZString>(index)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  const int32_t result = state->loadStateData(ZData::createWithBytes(data, size).get());
  if (result != 0) {
    if (state->modified()->count() != 0 || state->deleted()->count() != 0) std::abort();
    return 0;
  }
  checkNames(state->modified());
  checkNames(state->deleted());

  ZSmartPtr<ZDropboxLocalState> again = ZDropboxLocalState::create();
  if (again->loadStateData(state->stateData().get()) != 0) std::abort();
  if (!again->modified()->isEqual(state->modified()) || !again->deleted()->isEqual(state->deleted())) std::abort();
  return 0;
}
