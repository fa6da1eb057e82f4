#pragma once
// libcurl hands a response's head over one line at a time, every head it
// reads: interim 1xx answers, the answer after a proxy's tunnel, the final
// answer, and trailer fields after a chunked body.

#include <cstddef>
#include <cstdint>

#include "foundation/ZObject.h"
#include "http/ZHTTPMessage.h"

// What one line did to the head being read.
struct ZHTTPCurlHeadLine {
  // The line was a status line: a new head began.
  bool started = false;
  // The head is now complete.
  bool completed = false;
  // The head cannot be parsed: the transfer must stop.
  bool malformed = false;
};

// Takes one line into *head: a status line replaces it with a new head for a
// request of the method; lines after a complete head are trailers and are
// passed over.
ZHTTPCurlHeadLine zTakeCurlHeadLine(const char* data, size_t length, const char* method, ZSmartPtr<ZHTTPMessage>* head);
