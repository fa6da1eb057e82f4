// The inflating and deflating streams on arbitrary bytes in the zlib format.

#include "fuzz/ZLibStreamFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zlib_fuzz::silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  return zlib_fuzz::fuzzStreams(kZLibFormatZLib, input, size);
}
