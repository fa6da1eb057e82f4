// The RFB server-message step on a hostile server's bytes: every message
// type, one after another until a step fails (see FuzzRFBMessages.h).

#include <cstddef>
#include <cstdint>

#include "FuzzRFBMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_rfb::fuzzOne(data, size, ""); }
