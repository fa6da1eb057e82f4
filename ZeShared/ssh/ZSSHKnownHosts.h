#pragma once
// The application's own store of trusted SSH host keys: one line per server,
// "<host> <port> SHA256:<base64>", the host as the user wrote it and the
// SHA-256 fingerprint of the key the user accepted. It lives in a file
// "known_hosts" in a private folder (mode 0700, file mode 0600), replaced
// whole on every change; lines it does not understand are kept as they are.
//
// Results: 0; -9 no key stored for the server; -5 a host or fingerprint that
// cannot be stored (empty, or with white space); file codes (-500 ...).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "network/ZSocketEndpoint.h"
#include "security/ZSecurityResults.h"

class ZSSHKnownHosts : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSHKnownHosts";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHKnownHosts, ZObject>(this, name); }

  static constexpr char kFileName[] = "known_hosts";
  // Files larger than this are refused rather than read.
  static constexpr uint64_t kMaximumFileSize = 4 * 1024 * 1024;

  // The store in the folder, which is made on first write when missing (its
  // parent must exist). Null for a null or empty path.
  static ZSmartPtr<ZSSHKnownHosts> create(const ZString* folderPath);

  // The stored fingerprint of the server.
  int32_t fingerprintFor(const ZHostEndpoint* server, ZSmartPtr<ZString>* fingerprint);
  // Stores the fingerprint for the server, in place of any earlier one.
  int32_t setFingerprint(const ZHostEndpoint* server, const ZString* fingerprint);

  struct Entry {
    std::string_view host;
    int64_t port = 0;
    std::string_view fingerprint;
  };
  // One line of the file: true with the entry for a well-formed line (three
  // fields separated by blanks or tabs, a port from 1 to 65535, a fingerprint
  // "SHA256:" with base64 text); false for a comment, an empty line and
  // anything else.
  static bool parseLine(std::string_view line, Entry* entry);

 private:
  explicit ZSSHKnownHosts(std::string folder) : m_folder(std::move(folder)) {}

  // The file's bytes, empty when there is none yet.
  int32_t readFile(int folder, std::string* contents) const;

  const std::string m_folder;
  ZMutexInline m_mutex;
};
