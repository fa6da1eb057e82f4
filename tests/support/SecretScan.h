#pragma once
// Looks for planted secrets where none may be: in every file under a folder,
// in a blob (a stored object, an uploaded body) and in captured log text
// (scanBlob of a log_test::LogCapture's text).
// Each secret is looked for as its UTF-8 bytes, as UTF-16 in both byte
// orders, in base64 (standard and URL alphabets, at each of the three
// alignments a secret can have inside a longer encoded text) and in hex
// (either case). In base64 only the whole groups that hold nothing but the
// secret's bytes are the same wherever it sits, so a text that holds most of
// a secret in base64 counts as holding it. Secrets must be at least 8 bytes
// long, so that every alignment leaves enough base64 to find.

#include <string>
#include <string_view>
#include <vector>

namespace test_doubles {

class SecretScan {
 public:
  struct Finding {
    std::string secret;
    // "utf-8", "utf-16le", "utf-16be", "base64", "base64url", "hex", "HEX".
    std::string encoding;
    // The file or the name given, and the byte offset.
    std::string where;
  };

  explicit SecretScan(std::vector<std::string> secrets);

  // Every regular file under the folder, links not followed; a missing
  // folder holds nothing.
  std::vector<Finding> scanFolder(const std::string& path) const;
  std::vector<Finding> scanBlob(std::string_view bytes, const std::string& where) const;
  // One line per finding, for a failure message; empty when none.
  static std::string describe(const std::vector<Finding>& findings);

 private:
  struct Needle {
    std::string secret;
    std::string encoding;
    std::string bytes;
  };
  void addNeedles(const std::string& secret);

  std::vector<Needle> m_needles;
};

}  // namespace test_doubles
