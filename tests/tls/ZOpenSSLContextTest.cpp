#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLBIO.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLContext.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLHelper.h"
#include "PlusModules/SSLStream/OpenSSL/ZSSL.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZSSLStream.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/tls/TLSTestSupport.h"
#include "tests/tls/TestCertificates.h"

namespace {

// The names of the context's ciphers, joined by ":".
std::string cipherNames(SSL_CTX* context) {
  std::string names;
  STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    if (!names.empty()) names += ":";
    names += SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i));
  }
  return names;
}

// OpenSSL's own list and security level, as the system's configuration sets them.
std::pair<std::string, int> defaults() {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  const std::pair<std::string, int> result(cipherNames(context), SSL_CTX_get_security_level(context));
  SSL_CTX_free(context);
  return result;
}

TEST(ZOpenSSLContext, OptionBits) {
  const struct {
    uint32_t options;
    uint64_t set;
    uint64_t clear;
  } cases[] = {
      {0, 0, SSL_OP_NO_TLSv1_3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1},
      {0x001, SSL_OP_NO_TLSv1_3, 0},
      {0x021, 0, SSL_OP_NO_TLSv1_3},
      {0x002, SSL_OP_NO_COMPRESSION, 0},
      {0x008, SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS, 0},
      {0x200, SSL_OP_NO_TLSv1, SSL_OP_NO_TLSv1_1},
      {0x400, SSL_OP_NO_TLSv1_1, SSL_OP_NO_TLSv1},
      {0x800, 0, SSL_OP_LEGACY_SERVER_CONNECT},
      {0x0C4, 0, SSL_OP_NO_TLSv1_3 | SSL_OP_NO_TLSv1},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZOpenSSLContext> context = ZOpenSSLContext::create();
    ASSERT_EQ(context->setupClient(c.options), 0);
    const uint64_t options = SSL_CTX_get_options(context->sslContext());
    EXPECT_EQ(options & c.set, c.set) << std::hex << c.options;
    EXPECT_EQ(options & c.clear, 0u) << std::hex << c.options;
    EXPECT_EQ(SSL_CTX_get_verify_mode(context->sslContext()), SSL_VERIFY_NONE);
  }
}

TEST(ZOpenSSLContext, CipherLists) {
  const auto [defaultList, defaultLevel] = defaults();
  const struct {
    uint32_t options;
    const char* list;  // null: OpenSSL's default
    int securityLevel;
  } cases[] = {
      {0, nullptr, defaultLevel},
      {0x010, nullptr, defaultLevel},
      {0x001, ZOpenSSLContext::kAnonymousCiphers, 0},
      {0x020, ZOpenSSLContext::kAllCiphers, 0},
      {0x021, ZOpenSSLContext::kAllCiphers, 0},
  };
  for (const auto& c : cases) {
    const ZSmartPtr<ZOpenSSLContext> context = ZOpenSSLContext::create();
    ASSERT_EQ(context->setupClient(c.options), 0);
    std::string expected = defaultList;
    if (c.list) {
      SSL_CTX* reference = SSL_CTX_new(TLS_client_method());
      SSL_CTX_set_cipher_list(reference, c.list);
      expected = cipherNames(reference);
      SSL_CTX_free(reference);
    }
    EXPECT_EQ(cipherNames(context->sslContext()), expected) << std::hex << c.options;
    EXPECT_EQ(SSL_CTX_get_security_level(context->sslContext()), c.securityLevel) << std::hex << c.options;
  }
  // The anonymous list offers both key exchanges and no cipher without
  // encryption.
  const ZSmartPtr<ZOpenSSLContext> anonymous = ZOpenSSLContext::create();
  ASSERT_EQ(anonymous->setupClient(kZSSLOptionAnonymousDH), 0);
  const std::string names = cipherNames(anonymous->sslContext());
  EXPECT_NE(names.find("ADH-AES256-GCM-SHA384"), std::string::npos) << names;
  EXPECT_NE(names.find("AECDH-AES128-SHA"), std::string::npos) << names;
  EXPECT_EQ(names.find("NULL-"), std::string::npos) << names;
}

TEST(ZOpenSSLContext, StoreHoldsTheBuiltInAnchors) {
  const ZSmartPtr<ZOpenSSLContext> context = ZOpenSSLContext::create();
  ASSERT_EQ(context->setupClient(0), 0);
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context->sslContext()));
  ASSERT_EQ(sk_X509_OBJECT_num(objects), 2);
  const char* expected[] = {"DST Root CA X3", "AddTrust External CA Root"};
  for (int i = 0; i < 2; ++i) {
    const ZSmartPtr<ZOpenSSLCertificate> anchor = ZOpenSSLCertificate::createWithPEM(
        ZData::createWithBytes(ZOpenSSLContext::kBuiltInAnchors[i], strlen(ZOpenSSLContext::kBuiltInAnchors[i])).get());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(file_test::textOf(anchor->subjectCommonName().get()), expected[i]);
    bool found = false;
    for (int j = 0; j < 2; ++j) {
      X509* stored = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, j));
      found = found || X509_cmp(stored, anchor->x509()) == 0;
    }
    EXPECT_TRUE(found) << expected[i];
  }
  EXPECT_EQ(strlen(ZOpenSSLContext::kBuiltInAnchors[0]), 1200u);
  EXPECT_EQ(strlen(ZOpenSSLContext::kBuiltInAnchors[1]), 1521u);
}

TEST(ZOpenSSLContext, ServerSetUp) {
  const tls_test::TestCertificates& set = tls_test::TestCertificates::shared();
  ASSERT_TRUE(set.valid());
  const ZSmartPtr<ZData> chain =
      tls_test::dataOf(file_test::readFile(set.localhost.certificate) + file_test::readFile(set.ca.certificate));
  const ZSmartPtr<ZData> key = tls_test::dataOf(file_test::readFile(set.localhost.key));
  const ZSmartPtr<ZOpenSSLContext> context = ZOpenSSLContext::create();
  ASSERT_EQ(context->setupServer(chain.get(), key.get()), 0);
  STACK_OF(X509)* extra = nullptr;
  SSL_CTX_get_extra_chain_certs(context->sslContext(), &extra);
  EXPECT_EQ(sk_X509_num(extra), 1);
  EXPECT_TRUE(SSL_CTX_check_private_key(context->sslContext()));
  EXPECT_EQ(ZOpenSSLContext::create()->setupServer(chain.get(), tls_test::dataOf("no key").get()), -1);
  EXPECT_EQ(ZOpenSSLContext::create()->setupServer(chain.get(), nullptr), -1);
  // A chain that does not load is no failure of the set-up.
  EXPECT_EQ(ZOpenSSLContext::create()->setupServer(tls_test::dataOf("no chain").get(), key.get()), 0);
}

TEST(ZOpenSSLHelper, CountsHolds) {
  const int32_t before = ZOpenSSLHelper::useCount();
  {
    const ZSmartPtr<ZOpenSSLContext> first = ZOpenSSLContext::create();
    const ZSmartPtr<ZOpenSSLContext> second = ZOpenSSLContext::create();
    EXPECT_EQ(ZOpenSSLHelper::useCount(), before + 2);
    const ZSmartPtr<ZOpenSSLHelper> byName = ZClassFactory::shared()->createInstanceOf<ZOpenSSLHelper>();
    ASSERT_TRUE(byName);
    EXPECT_EQ(ZOpenSSLHelper::useCount(), before + 3);
  }
  EXPECT_EQ(ZOpenSSLHelper::useCount(), before);
}

// A thread still at work while the process exits, as a connection's thread
// that nothing joins may be: it uses OpenSSL before the exit, is let go only
// by a handler that runs after every exit handler OpenSSL could have, and
// must find the library working then. Run in a fresh process, whose first
// use of OpenSSL is its own.
constexpr char kExitChild[] = "CALYRA_TLS_EXIT_CHILD";

std::atomic<bool> s_used{false}, s_letGo{false}, s_workedAfterExit{false};
std::thread* s_late = nullptr;

void letTheLateThreadFinish() {
  s_letGo = true;
  s_late->join();
  if (!s_workedAfterExit) _exit(3);
}

TEST(ZOpenSSLHelper, KeepsTheLibraryForThreadsStillAtWorkAtExit) {
  if (std::getenv(kExitChild)) {
    // Before any use of OpenSSL: exit handlers run in the reverse order.
    std::atexit(letTheLateThreadFinish);
    s_late = new std::thread([] {
      unsigned char bytes[16];
      const bool before = RAND_bytes(bytes, sizeof bytes) == 1;
      s_used = true;
      while (!s_letGo) std::this_thread::yield();
      SSL_CTX* context = SSL_CTX_new(TLS_client_method());
      s_workedAfterExit = before && context && RAND_bytes(bytes, sizeof bytes) == 1;
      SSL_CTX_free(context);
    });
    while (!s_used) std::this_thread::yield();
    std::exit(0);
  }
  // The child's environment is made before the fork, where allocating is
  // safe, without sharding, which could give its one test to another shard.
  std::vector<std::string> variables{std::string(kExitChild) + "=1"};
  for (char** at = environ; *at; ++at)
    if (std::strncmp(*at, "GTEST_SHARD", 11) != 0 && std::strncmp(*at, "GTEST_TOTAL_SHARDS", 18) != 0)
      variables.emplace_back(*at);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=ZOpenSSLHelper.KeepsTheLibraryForThreadsStillAtWorkAtExit";
  char* const arguments[] = {program, filter, nullptr};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A child that hangs ends by the alarm, which outlives the exec.
    alarm(60);
    execve(program, arguments, environment.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: OpenSSL no longer worked after the exit began";
}

// --- The bridge, over scripted streams.

struct Bridge {
  ZSmartPtr<ScriptedInputStream> input;
  ZSmartPtr<RecordingOutputStream> output;
  ZSmartPtr<ZOpenSSLBIO> object;
  BIO* bio = nullptr;

  explicit Bridge(std::vector<ScriptedRead> reads, int32_t failWrites = 0)
      : input(ScriptedInputStream::create(std::move(reads))),
        output(RecordingOutputStream::create(failWrites)),
        object(ZOpenSSLBIO::create(input.get(), output.get())),
        bio(object->createBIO()) {}
  ~Bridge() { BIO_free(bio); }
};

TEST(ZOpenSSLBIO, BlockingReadAtTheEnd) {
  Bridge bridge({{0, "abc"}, {-103, ""}, {-103, ""}});
  bridge.object->setReadMode(true);
  char buffer[5];
  EXPECT_EQ(BIO_read(bridge.bio, buffer, 5), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(BIO_read(bridge.bio, buffer, 5), -1);
  EXPECT_FALSE(BIO_should_retry(bridge.bio));
}

TEST(ZOpenSSLBIO, NonBlockingReads) {
  Bridge bridge({{0, "ab"}, {-102, ""}, {-103, ""}, {-106, ""}});
  char buffer[5];
  EXPECT_EQ(BIO_read(bridge.bio, buffer, 5), 2);
  EXPECT_EQ(BIO_read(bridge.bio, buffer, 5), -1);
  EXPECT_TRUE(BIO_should_retry(bridge.bio));
  EXPECT_TRUE(BIO_should_read(bridge.bio));
  // The end: OpenSSL takes 0 for the peer closing.
  EXPECT_EQ(BIO_read(bridge.bio, buffer, 5), 0);
  EXPECT_EQ(BIO_read(bridge.bio, buffer, 5), -1);
  EXPECT_FALSE(BIO_should_retry(bridge.bio));
}

TEST(ZOpenSSLBIO, WriteModes) {
  Bridge bridge({});
  bridge.object->setWriteMode(ZOpenSSLBIO::WriteMode::synchronous);
  EXPECT_EQ(BIO_write(bridge.bio, "abc", 3), 3);
  EXPECT_EQ(BIO_puts(bridge.bio, "de"), 2);
  EXPECT_EQ(bridge.output->text(), "abcde");
  bridge.object->setWriteMode(ZOpenSSLBIO::WriteMode::collected);
  EXPECT_EQ(BIO_write(bridge.bio, "fg", 2), 2);
  EXPECT_EQ(BIO_write(bridge.bio, "h", 1), 1);
  EXPECT_EQ(bridge.output->text(), "abcde");
  const ZSmartPtr<ZMutableData> collected = bridge.object->takeCollected();
  ASSERT_TRUE(collected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(collected->bytes()), collected->length()), "fgh");
  EXPECT_FALSE(bridge.object->takeCollected());
  // Asynchronous without a way to write asynchronously: synchronous.
  bridge.object->setWriteMode(ZOpenSSLBIO::WriteMode::asynchronous);
  EXPECT_EQ(BIO_write(bridge.bio, "i", 1), 1);
  EXPECT_EQ(bridge.output->text(), "abcdei");
  char line[8];
  EXPECT_EQ(BIO_gets(bridge.bio, line, sizeof line), -1);
  EXPECT_EQ(BIO_flush(bridge.bio), 1);
  EXPECT_EQ(BIO_ctrl(bridge.bio, BIO_CTRL_PENDING, 0, nullptr), 0);
}

TEST(ZOpenSSLBIO, FailedWrite) {
  Bridge bridge({}, -106);
  bridge.object->setWriteMode(ZOpenSSLBIO::WriteMode::synchronous);
  EXPECT_EQ(BIO_write(bridge.bio, "abc", 3), -1);
  EXPECT_FALSE(BIO_should_retry(bridge.bio));
}

// --- Host names.

TEST(ZSSL, HostNameMatches) {
  const struct {
    const char* certificateName;
    const char* hostName;
    int32_t result;
  } cases[] = {
      {"localhost", "localhost", 0},
      {"www.example.test", "www.example.test", 0},
      {"www.example.test", "WWW.Example.TEST", 0},
      {"www.example.test", "www.example.test.", 0},
      {"*.example.test", "host.example.test", 0},
      {"*.example.test", "HOST.example.test", 0},
      {"*.example.test", "example.test", -1},
      {"*.example.test", "a.host.example.test", -1},
      {"*.example.test", "host.example.test.attacker.test", -1},
      {"example.test", "www.example.test", -1},
      {"www.example.test", "www.example.test.attacker.test", -1},
      {"www.example.test", "attacker.www.example.test", -1},
      // A wildcard never stands for a top-level label, nor for the whole name.
      {"*.test", "example.test", -1},
      {"*", "localhost", -1},
      // Nor for a name under a suffix the public registries hand out names
      // under; suffixes that companies run for their customers may have one.
      {"*.co.uk", "example.co.uk", -1},
      {"*.CO.UK", "example.co.uk", -1},
      {"*.example.co.uk", "www.example.co.uk", 0},
      {"*.github.io", "user.github.io", 0},
      // An address is matched by an address entry only, never by a DNS name.
      {"10.0.0.1", "10.0.0.1", -1},
      {"www.*.test", "www.example.test", -1},
      {"w*.example.test", "www.example.test", -1},
      {"", "", -1},
      {"localhost", "", -1},
      {"other", "localhost", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZSSL::hostNameMatches(zString(c.certificateName).get(), zString(c.hostName).get()), c.result)
        << c.certificateName << " / " << c.hostName;
  }
  EXPECT_EQ(ZSSL::hostNameMatches(zString("localhost").get(), nullptr), -1);
  EXPECT_EQ(ZSSL::hostNameMatches(nullptr, zString("localhost").get()), -1);
}

}  // namespace
