#pragma once
// The uploader: a process forked from the application when the crash
// reporter is installed, before anything else runs, so that it has a sound
// allocator, its own threads and a working network stack whatever state the
// crashed process is in. It waits on its end of a socket pair; the crash
// path writes one message there and closes it:
//   kMessageStart, the crashed thread's stack text, kSeparator, the binary
//   images text, kSeparator.
// The uploader builds the report around them, logs it and posts it once to
// the endpoint, then writes one byte back and ends. The application's normal
// end (the socket closes with nothing written) ends it quietly, as does a
// message cut short. Nothing goes to disk.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/crash/CYCrashReport.h"

class ZURL;

class CYCrashUploader {
 public:
  static constexpr char kMessageStart = 'R';
  static constexpr char kSeparator = '\0';
  // How long one upload may take, and how long the crashed process waits
  // for the uploader's answer.
  static constexpr double kUploadTimeout = 8.0;
  static constexpr int kAnswerWaitMilliseconds = 9000;

  // Reads the socket until it closes, uploads what it carried and ends the
  // process.
  [[noreturn]] static void run(int socket, const CYCrashIdentity& identity, const ZURL* url);
  // Whether the bytes are a whole message; its two texts when they are.
  static bool parseMessage(std::string_view message, std::string_view* stack, std::string_view* images);
  // One POST of the report's form to the URL; the result code of the
  // exchange (0 when an answer came, whatever its status).
  static int32_t post(const ZURL* url, const CYCrashIdentity& identity, const std::string& report);
};
