// The secret scan finds a planted secret in each encoding, wherever it sits
// inside a longer encoded text, in files at any depth and in log text, and
// finds nothing where the secret is absent. The encodings here come from the
// application's own base64 and string converters, not from the scan.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZBase64.h"
#include "tests/support/SecretScan.h"
#include "tests/testdoubles/TempFolder.h"

namespace {

using test_doubles::SecretScan;
using testdoubles_test::TempFolder;

constexpr char kSecret[] = "hunter2-Päss";

std::string textOf(const ZData* data) {
  return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
}

std::string base64Of(const std::string& bytes, bool url) {
  std::string text = zUTF8(encodeBase64(ZData::createWithBytes(bytes.data(), bytes.size()).get()).get());
  if (url) {
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return text;
}

std::string hexOf(const std::string& bytes, bool upper) {
  std::string text;
  char pair[3];
  for (const char byte : bytes) {
    snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", static_cast<uint8_t>(byte));
    text += pair;
  }
  return text;
}

std::string utf16Of(const std::string& utf8, ZStringEncoding encoding) {
  return textOf(zString(utf8)->dataUsingEncoding(encoding).get());
}

std::vector<std::string> encodingsFound(const SecretScan& scan, const std::string& blob) {
  std::vector<std::string> found;
  for (const SecretScan::Finding& finding : scan.scanBlob(blob, "blob")) found.push_back(finding.encoding);
  return found;
}

TEST(SecretScan, FindsEachEncodingAtEveryAlignment) {
  const SecretScan scan({kSecret});
  const std::string secret = kSecret;
  struct Case {
    std::string name;
    std::string blob;
    std::string encoding;
  };
  std::vector<Case> cases = {
      {"UTF8", "name=" + secret + ";", "utf-8"},
      {"UTF16LE", "\xff\xfe" + utf16Of(secret, kZStringEncodingUTF16LE) + std::string(2, '\0'), "utf-16le"},
      {"UTF16BE", utf16Of("x" + secret, kZStringEncodingUTF16BE), "utf-16be"},
      {"HexLower", "00" + hexOf(secret, false) + "ff", "hex"},
      {"HexUpper", "00" + hexOf(secret, true) + "FF", "HEX"},
  };
  // Inside a longer encoded text the secret's bytes may start at any of the
  // three positions of a base64 group.
  for (const std::string prefix : {"", "a", "ab", "abc", "abcd"}) {
    cases.push_back({"Base64After" + std::to_string(std::string(prefix).size()),
                     "token " + base64Of(prefix + secret + "tail", false), "base64"});
    cases.push_back({"Base64URLAfter" + std::to_string(std::string(prefix).size()),
                     base64Of(prefix + secret, true) + "\n", "base64url"});
  }
  for (const Case& c : cases) {
    // Base64 that holds no "+" or "/" reads the same in both alphabets.
    const std::vector<std::string> found = encodingsFound(scan, c.blob);
    const bool any = std::any_of(found.begin(), found.end(), [&](const std::string& encoding) {
      return encoding == c.encoding || (c.encoding == "base64url" && encoding == "base64");
    });
    EXPECT_TRUE(any) << c.name;
  }
}

TEST(SecretScan, FindsNothingWhereTheSecretIsAbsent) {
  const SecretScan scan({kSecret, "another-secret"});
  const std::string near = std::string(kSecret).substr(0, 7);
  const std::string blobs[] = {"", near, base64Of(near, false), hexOf(near, false),
                               utf16Of(near, kZStringEncodingUTF16LE)};
  for (const std::string& blob : blobs) {
    EXPECT_EQ(SecretScan::describe(scan.scanBlob(blob, "blob")), "") << blob;
  }
}

TEST(SecretScan, WalksFoldersAndNamesWhereItFoundTheSecret) {
  TempFolder root;
  std::filesystem::create_directories(root / "servers/deep");
  root.write("servers/clean.cyserver", "nothing to see");
  root.write("servers/deep/leak.cyserver", "pw=" + base64Of(kSecret, false));
  const SecretScan scan({kSecret});
  const std::vector<SecretScan::Finding> findings = scan.scanFolder(root.path());
  ASSERT_EQ(findings.size(), 1u) << SecretScan::describe(findings);
  EXPECT_EQ(findings[0].encoding, "base64");
  EXPECT_NE(findings[0].where.find("servers/deep/leak.cyserver @3"), std::string::npos) << findings[0].where;
  EXPECT_TRUE(scan.scanFolder(root / "missing").empty());
}

TEST(SecretScan, RefusesSecretsTooShortToFindInBase64) {
  EXPECT_NONFATAL_FAILURE(SecretScan({"short"}), "at least 8 bytes");
}

}  // namespace
