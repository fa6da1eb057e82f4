#pragma once
// Shared material of the compression tests: a payload, the same payload
// compressed by other implementations (Python's zlib and the gzip tool), and a
// way to have them check what we compress.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "network/ZZLibHelper.h"
#include "tests/foundation/TemporaryFolder.h"

namespace zlib_test {

inline constexpr int32_t kFormats[] = {kZLibFormatRaw, kZLibFormatZLib, kZLibFormatGZip};

inline const char* formatName(int32_t format) {
  switch (format) {
    case kZLibFormatRaw: return "raw";
    case kZLibFormatGZip: return "gzip";
    default: return "zlib";
  }
}

// Text that compresses well followed by bytes that do not, so compressed data
// spans many source reads and output chunks of the streams.
inline std::string payload() {
  std::string text;
  for (int row = 0; text.size() < 120000; ++row)
    text += "Row " + std::to_string(row) + ": framebuffer update " + std::to_string(row * 7919 % 1000) + "\n";
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    text.push_back(static_cast<char>(state >> 24));
  }
  return text;
}

inline ZSmartPtr<ZData> dataOf(const std::string& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }
inline std::string textOf(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string("(null)");
}

// Runs a Python script with the folder as its argument: its exit status.
inline int runPython(const file_test::TemporaryFolder& folder, const std::string& script) {
  file_test::writeFile(folder.path("script.py"), script);
  const std::string command = "python3 " + folder.path("script.py") + " " + folder.path();
  return std::system(command.c_str());
}

// The payload compressed elsewhere, made once per test program.
struct ExternalSamples {
  std::string payload;
  // By Python's zlib, indexed by format code.
  std::string python[3];
  // By the gzip tool, with the file's name and time in the header.
  std::string gzipTool;
  // A zlib stream flushed with a sync flush after each message, then finished.
  std::vector<std::string> messages;
  std::vector<std::string> syncPieces;
  std::string finalPiece;
  bool valid = false;
};

inline const char kMakeSamples[] = R"PY(
import os, sys, zlib
folder = sys.argv[1]
def path(name): return os.path.join(folder, name)
payload = open(path("payload.bin"), "rb").read()
for name, bits, level in (("raw", -15, 6), ("zlib", 15, 9), ("gzip", 31, 1)):
    c = zlib.compressobj(level, zlib.DEFLATED, bits)
    open(path(name + ".python"), "wb").write(c.compress(payload) + c.flush())
c = zlib.compressobj(6, zlib.DEFLATED, 15)
for i in range(4):
    message = open(path("message%d" % i), "rb").read()
    open(path("piece%d" % i), "wb").write(c.compress(message) + c.flush(zlib.Z_SYNC_FLUSH))
open(path("final"), "wb").write(c.flush())
)PY";

inline const ExternalSamples& externalSamples() {
  static const ExternalSamples samples = [] {
    ExternalSamples made;
    file_test::TemporaryFolder folder;
    made.payload = payload();
    file_test::writeFile(folder.path("payload.bin"), made.payload);
    made.messages = {"first message", std::string(5000, 'x') + "second", "3", made.payload.substr(0, 30000)};
    for (size_t i = 0; i < made.messages.size(); ++i)
      file_test::writeFile(folder.path("message" + std::to_string(i)), made.messages[i]);
    if (runPython(folder, kMakeSamples) != 0) return made;
    const std::string tool = "gzip -c -9 " + folder.path("payload.bin") + " > " + folder.path("tool.gz");
    if (std::system(tool.c_str()) != 0) return made;
    for (int32_t format : kFormats)
      made.python[format] = file_test::readFile(folder.path(std::string(formatName(format)) + ".python"));
    made.gzipTool = file_test::readFile(folder.path("tool.gz"));
    for (size_t i = 0; i < made.messages.size(); ++i)
      made.syncPieces.push_back(file_test::readFile(folder.path("piece" + std::to_string(i))));
    made.finalPiece = file_test::readFile(folder.path("final"));
    made.valid = true;
    return made;
  }();
  return samples;
}

// Tests that use the samples: they stop at once when the samples could not be
// made.
class WithExternalSamples : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(samples.valid) << "python3 or gzip could not make the samples"; }

  const ExternalSamples& samples = externalSamples();
};

}  // namespace zlib_test
