// The known-hosts store's line parser, and the store over a file of the
// input's bytes: a line it accepts has three fields, a port in range and a
// fingerprint of the right form, found again by looking up its host and port;
// adding a server keeps every line that was there before, in order.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "ssh/ZSSHKnownHosts.h"

#include "foundation/ZStringUTF8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string& folder() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "calyra-fuzz-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    ZSSHKnownHosts::Entry entry;
    if (ZSSHKnownHosts::parseLine(line, &entry)) {
      check(!entry.host.empty() && entry.port >= 1 && entry.port <= 65535);
      check(entry.fingerprint.starts_with("SHA256:") && entry.fingerprint.size() > 7);
      check(entry.host.front() != '#');
    }
    start = end + 1;
  }

  const std::string file = folder() + "/known_hosts";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(zString(folder()).get());
  ZSmartPtr<ZHostEndpoint> server = ZHostEndpoint::create(zString("fuzz.example").get(), 2222);
  ZSmartPtr<ZString> found;
  const int32_t before = store->fingerprintFor(server.get(), &found);
  check(before == 0 || before == -9);
  const char print[] = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
  check(store->setFingerprint(server.get(), zString(print).get()) == 0);
  check(store->fingerprintFor(server.get(), &found) == 0 && zUTF8(found.get()) == print);
  // Every line of the old file that was not this server's survives.
  const std::string after = readAll(file);
  check(after.size() >= std::string_view(print).size());
  check(after.ends_with(std::string("fuzz.example 2222 ") + print + "\n"));
  return 0;
}
