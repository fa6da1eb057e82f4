#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "foundation/ZStringUTF8.h"
#include "ssh/ZSSHKnownHosts.h"
#include "tests/foundation/TemporaryFolder.h"

using file_test::textOf;

namespace {

constexpr char kPrintA[] = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
constexpr char kPrintB[] = "SHA256:uNiVztksCsDhcc0u9e8BujQXVUpKZIDTMczCvj3tD2s";

ZSmartPtr<ZHostEndpoint> endpoint(const char* host, int64_t port) {
  return ZHostEndpoint::create(zString(host).get(), port);
}

TEST(SSHKnownHosts, StoresReplacesAndKeepsOtherServersApart) {
  file_test::TemporaryFolder folder;
  ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(zString(folder.path("hosts")).get());
  ZSmartPtr<ZString> found;
  EXPECT_EQ(store->fingerprintFor(endpoint("example.org", 22).get(), &found), -9);

  ASSERT_EQ(store->setFingerprint(endpoint("example.org", 22).get(), zString(kPrintA).get()), 0);
  ASSERT_EQ(store->setFingerprint(endpoint("example.org", 2222).get(), zString(kPrintB).get()), 0);
  ASSERT_EQ(store->fingerprintFor(endpoint("example.org", 22).get(), &found), 0);
  EXPECT_EQ(textOf(found.get()), kPrintA);
  ASSERT_EQ(store->fingerprintFor(endpoint("example.org", 2222).get(), &found), 0);
  EXPECT_EQ(textOf(found.get()), kPrintB);
  EXPECT_EQ(store->fingerprintFor(endpoint("EXAMPLE.org", 22).get(), &found), -9);

  ASSERT_EQ(store->setFingerprint(endpoint("example.org", 22).get(), zString(kPrintB).get()), 0);
  ASSERT_EQ(store->fingerprintFor(endpoint("example.org", 22).get(), &found), 0);
  EXPECT_EQ(textOf(found.get()), kPrintB);
  EXPECT_EQ(file_test::readFile(folder.path("hosts/known_hosts")),
            std::string("example.org 2222 ") + kPrintB + "\nexample.org 22 " + kPrintB + "\n");

  struct stat status;
  ASSERT_EQ(stat(folder.path("hosts").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(folder.path("hosts/known_hosts").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SSHKnownHosts, LinesItDoesNotUnderstandSurviveAChange) {
  file_test::TemporaryFolder folder;
  mkdir(folder.path("hosts").c_str(), 0700);
  const std::string odd = "# a comment\n\nhost-without-fields\nhost 99999 SHA256:abc\n";
  file_test::writeFile(folder.path("hosts/known_hosts"), odd);
  ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(zString(folder.path("hosts")).get());
  ZSmartPtr<ZString> found;
  EXPECT_EQ(store->fingerprintFor(endpoint("host", 99999).get(), &found), -9);
  ASSERT_EQ(store->setFingerprint(endpoint("host", 22).get(), zString(kPrintA).get()), 0);
  EXPECT_EQ(file_test::readFile(folder.path("hosts/known_hosts")), odd + "host 22 " + kPrintA + "\n");
}

TEST(SSHKnownHosts, RefusesWhatCannotBeStoredAsOneLine) {
  file_test::TemporaryFolder folder;
  ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(zString(folder.path("hosts")).get());
  EXPECT_EQ(store->setFingerprint(endpoint("two words", 22).get(), zString(kPrintA).get()), -5);
  EXPECT_EQ(store->setFingerprint(endpoint("line\nbreak", 22).get(), zString(kPrintA).get()), -5);
  EXPECT_EQ(store->setFingerprint(endpoint("", 22).get(), zString(kPrintA).get()), -5);
  EXPECT_EQ(store->setFingerprint(endpoint("host", 22).get(), zString("SHA256:a b").get()), -5);
  EXPECT_EQ(store->setFingerprint(endpoint("host", 22).get(), nullptr), -5);
  EXPECT_FALSE(ZSSHKnownHosts::create(zString("").get()));
}

TEST(SSHKnownHosts, ParsesOnlyWellFormedLines) {
  struct Case {
    const char* line;
    bool ok;
    const char* host;
    int64_t port;
  };
  const Case cases[] = {
      {"host 22 SHA256:abc+/=", true, "host", 22},
      {"  host\t65535   SHA256:x  ", true, "host", 65535},
      {"[::1] 1 SHA256:x\r", true, "[::1]", 1},
      {"host 0 SHA256:x", false, "", 0},
      {"host 65536 SHA256:x", false, "", 0},
      {"host -1 SHA256:x", false, "", 0},
      {"host 22x SHA256:x", false, "", 0},
      {"host 22 MD5:x", false, "", 0},
      {"host 22 SHA256:", false, "", 0},
      {"host 22 SHA256:a*b", false, "", 0},
      {"host 22 SHA256:x extra", false, "", 0},
      {"#host 22 SHA256:x", false, "", 0},
      {"host 22", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    ZSSHKnownHosts::Entry entry;
    ASSERT_EQ(ZSSHKnownHosts::parseLine(c.line, &entry), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(entry.host, c.host);
    EXPECT_EQ(entry.port, c.port);
  }
}

}  // namespace
