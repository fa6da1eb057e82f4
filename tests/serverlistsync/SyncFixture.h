#pragma once
// The server list over the cloud account's storage of the loopback cloud
// service, one application process per device. The test's own process is
// the first device; further devices (or a later life of the same one) are
// the same test run again in a child process under a phase name, each with
// its own data root, keychain and software device id unless it shares the
// first one's root. The processes tell each other where they are through
// marker files in a folder of the test's own, each waiting for the other's
// marker while its main loop runs, with generous time-outs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The harness reads the storage kind from the application settings.
#include "app/app-settings/CYAppSettings.h"
#include "app/serverlist/CYGSConnectionImpl.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZTimer.h"
#include "foundation/ZUserDefaults.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudFileStorage.h"
#include "network/ZProxySettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/Security/ZKeychainLinux.h"
#include "security/ZKeychain.h"
#include "tests/serverlist/AppHarness.h"
#include "tests/serverlist/ServerListTestSupport.h"
#include "tests/support/CloudSim.h"
#include "tests/support/CloudSimTrust.h"
#include "tests/support/SecretScan.h"

namespace serverlist_sync_test {

using namespace serverlist_test;
using cloud_test::CloudSim;
using nlohmann::json;

inline constexpr char kEmail[] = "dana@example.test";
inline constexpr char kSyncPassword[] = "sync-Secret-Passw0rd";
inline constexpr char kVNCPassword[] = "vnc-Secret-8k2q";
// How often a wait looks at what the main loop does not hear of.
inline constexpr double kTick = 0.05;

// What a child device is handed.
inline constexpr char kURLVariable[] = "CALYRA_SYNC_CLOUD_URL";
inline constexpr char kCAVariable[] = "CALYRA_SYNC_CLOUD_CA";
inline constexpr char kMarkersVariable[] = "CALYRA_SYNC_MARKERS";
inline constexpr char kAccessVariable[] = "CALYRA_SYNC_ACCESS";
inline constexpr char kRefreshVariable[] = "CALYRA_SYNC_REFRESH";

inline CYGSConnectionImpl* sharedSession() { return zCastBorrowed<CYGSConnectionImpl>(CYGSConnection::create().get()); }

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class SyncFixture : public testing::Test {
 protected:
  // Each device keeps its secrets in its own root's sealed file, never in
  // a desktop keyring that the devices of this test would share.
  SyncFixture() { setenv(ZKeychainLinux::kStoreVariable, "file", 1); }

  void SetUp() override {
    ZProxySettings::setCurrent(nullptr);
    if (!AppHarness::phase().empty()) {
      cloud_test::setCloudSimAnchor(env(kCAVariable));
      m_url = env(kURLVariable);
      m_markers = env(kMarkersVariable);
      return;
    }
    m_sim = std::make_unique<CloudSim>();
    ASSERT_TRUE(m_sim->ready());
    cloud_test::setCloudSimAnchor(m_sim->caPath());
    m_url = m_sim->baseURL();
    ASSERT_FALSE(m_sim->addAccount(kEmail, "a password of dana").empty());
    char pattern[] = "/tmp/calyra-sync-markers-XXXXXX";
    m_markers = mkdtemp(pattern);
    setenv(kURLVariable, m_url.c_str(), 1);
    setenv(kCAVariable, m_sim->caPath().c_str(), 1);
    setenv(kMarkersVariable, m_markers.c_str(), 1);
  }

  void TearDown() override {
    m_app.stop();
    sharedSession()->stop();
    for (pid_t child : m_children) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    for (const std::string& root : m_otherRoots) std::filesystem::remove_all(root);
    if (AppHarness::phase().empty() && !m_markers.empty()) std::filesystem::remove_all(m_markers);
    cloud_test::setCloudSimAnchor("");
  }

  // The device's login, as the login screen would have left it.
  static void storeTokens(const std::string& access, const std::string& refresh) {
    ZSmartPtr<ZMutableDictionary> login = ZMutableDictionary::create();
    login->setObjectForKey(str(access).get(), str("gsAccessToken").get());
    login->setObjectForKey(str(refresh).get(), str("gsRefreshToken").get());
    ZKeychain::shared()->setPasswordForAccount(data(plistBytes(login.get())).get(),
                                               str(CYServerList::kCloudLoginItem).get());
  }

  // A new login of the account stored for this device.
  void logIn() {
    const auto tokens = m_sim->issueTokens(kEmail);
    ASSERT_TRUE(tokens);
    storeTokens(tokens->accessToken, tokens->refreshToken);
  }

  // Starts a device in a child process with its own root (or this device's
  // next life over this root), logged in with tokens of its own.
  pid_t spawnDevice(const std::string& phase, bool ownRoot) {
    std::string root;
    if (ownRoot) {
      char pattern[] = "/tmp/calyra-sync-device-XXXXXX";
      root = mkdtemp(pattern);
      m_otherRoots.push_back(root);
      const auto tokens = m_sim->issueTokens(kEmail);
      if (!tokens) return -1;
      setenv(kAccessVariable, tokens->accessToken.c_str(), 1);
      setenv(kRefreshVariable, tokens->refreshToken.c_str(), 1);
    }
    const pid_t child = m_app.spawn(phase, root);
    if (child > 0) m_children.push_back(child);
    return child;
  }

  // The child's exit: true when its test passed.
  bool childPassed(pid_t child, double seconds) {
    int status = 0;
    bool ended = false;
    // The loop asks the predicate again after it held: a reaped child stays
    // reaped.
    runUntil([&] { return ended || (ended = waitpid(child, &status, WNOHANG) == child); }, seconds);
    if (!ended) return false;
    std::erase(m_children, child);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  void mark(const std::string& name) const { putFile(m_markers + "/" + name, ""); }
  // Waits for the other process's marker; false on the time-out or when
  // the child it comes from has ended.
  bool waitForMark(const std::string& name, double seconds = 120, pid_t from = -1) {
    bool gone = false;
    const bool seen = runUntil(
        [&] {
          if (fileExists(m_markers + "/" + name)) return true;
          if (!gone && from > 0 && waitpid(from, nullptr, WNOHANG) == from) {
            std::erase(m_children, from);
            gone = true;
          }
          return gone;
        },
        seconds);
    return seen && !gone;
  }

  // The main loop checks a condition after each turn, and a turn may wait
  // as long as a held long poll: a ticking timer keeps the turns short for
  // conditions the loop does not hear of (another process's files).
  static bool runUntil(const std::function<bool()>& condition, double seconds) {
    ZSmartPtr<ZTimer> tick =
        ZTimer::create(ZTimer::Target::createPlatform(&tick, [](ZTimer*) {}).get(), true, nullptr, kTick);
    const bool held = ZMainLoop::main()->runUntil(condition, seconds);
    tick->invalidate();
    return held;
  }
  static bool waitUntil(const std::function<bool()>& condition, double seconds = 60) {
    return runUntil(condition, seconds);
  }
  static bool waitForSync(CYServerList* list, double seconds = 60) {
    return waitUntil([&] { return list->storage()->syncStatus() == ZCloudFileStorage::kSyncStatusUpToDate; }, seconds);
  }

  // The stored paths of the account's storage (lower-cased, as the service
  // keeps them) with their bytes.
  std::map<std::string, std::string> cloudFiles() const {
    std::map<std::string, std::string> files;
    const json tree = m_sim->storageTree(kEmail);
    for (const json& entry : tree.value("entries", json::array())) {
      if (entry.value("tag", "") != "file") continue;
      files[entry.value("path", "")] = base64Decoded(entry.value("base64", ""));
    }
    return files;
  }
  // Whether the storage holds the file of the name in its root.
  bool cloudHas(const std::string& name) const { return cloudFiles().count("/" + name) > 0; }
  std::string cloudBytes(const std::string& name) const {
    const auto files = cloudFiles();
    const auto found = files.find("/" + name);
    return found == files.end() ? std::string() : found->second;
  }
  bool cloudHasExtension(const std::string& extension) const {
    for (const auto& [path, bytes] : cloudFiles()) {
      if (path.size() > extension.size() && path.ends_with(extension)) return true;
    }
    return false;
  }

  // Where a secret stands in any blob the service holds, in any encoding.
  std::string secretsInCloud(const std::vector<std::string>& secrets) const {
    const test_doubles::SecretScan scan(secrets);
    std::vector<test_doubles::SecretScan::Finding> findings;
    for (const auto& [path, bytes] : cloudFiles()) {
      const auto found = scan.scanBlob(bytes, "cloud:" + path);
      findings.insert(findings.end(), found.begin(), found.end());
    }
    return test_doubles::SecretScan::describe(findings);
  }

  static std::string base64Encoded(const std::string& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 3) {
      uint32_t value = static_cast<uint8_t>(bytes[at]) << 16;
      if (at + 1 < bytes.size()) value |= static_cast<uint8_t>(bytes[at + 1]) << 8;
      if (at + 2 < bytes.size()) value |= static_cast<uint8_t>(bytes[at + 2]);
      out.push_back(alphabet[(value >> 18) & 63]);
      out.push_back(alphabet[(value >> 12) & 63]);
      out.push_back(at + 1 < bytes.size() ? alphabet[(value >> 6) & 63] : '=');
      out.push_back(at + 2 < bytes.size() ? alphabet[value & 63] : '=');
    }
    return out;
  }
  // Another device's upload of the file into the storage's root.
  bool putInCloud(const std::string& name, const std::string& bytes) const {
    return !m_sim->control("storage_put", {{"email", kEmail}, {"path", "/" + name}, {"base64", base64Encoded(bytes)}})
                .is_null();
  }

  static std::string base64Decoded(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t value = 0;
    int bits = 0;
    for (char c : text) {
      const size_t at = alphabet.find(c);
      if (at == std::string::npos) continue;
      value = (value << 6) | static_cast<uint32_t>(at);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<char>((value >> bits) & 0xff));
      }
    }
    return out;
  }

  // The stored computer's password as the list hands it to a connection.
  static std::string passwordOf(CYServerList* list, const std::string& uid) {
    ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(list->serverWithUID(str(uid).get()));
    if (!record) return "(no computer)";
    record->ensureSecretsLoaded();
    return text(record->stringForKey(str("vncPassword").get()).get());
  }

  // The device keychain's item of the computer, or null.
  static bool deviceKeychainHasItemFor(const std::string& uid) {
    ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
    query->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
    query->setObjectForKey(str(uid).get(), kZKeychainService);
    ZSmartPtr<ZData> secret;
    return ZKeychain::shared()->copyItemData(query.get(), &secret) >= 0 && secret;
  }

  AppHarness m_app;
  std::unique_ptr<CloudSim> m_sim;
  std::string m_url;
  std::string m_markers;
  std::vector<pid_t> m_children;
  std::vector<std::string> m_otherRoots;
};

}  // namespace serverlist_sync_test
