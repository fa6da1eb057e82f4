#pragma once
// The floor of any decoder on a replayed recording: a client that only
// receives each update's bytes and drops them, through the same kind of
// socket and with reads of the size a buffered decoder makes, timing the
// CPU its thread spends per update as the decoders are timed.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/rfbrec/RFBRecording.h"

namespace rfbrec {

// Connects to the replayer on 127.0.0.1:port, asks for the recording's
// format and encodings, then requests and receives every update; false with
// the reason in error.
bool drainReplay(int64_t port, const Recording& recording, std::vector<double>* updateCpuSeconds,
                 std::string* error);

}  // namespace rfbrec
