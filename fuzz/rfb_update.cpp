// The frame-buffer update parser on a hostile server's bytes: the input is
// the body of a FramebufferUpdate (the harness writes its type byte), so
// every run starts in the update loop and its rectangles reach the decoders
// and a real frame buffer; whatever follows is read as further messages
// (see FuzzRFBMessages.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzRFBMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_rfb::fuzzOne(data, size, std::string(1, '\0'));
}
