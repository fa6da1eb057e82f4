#include "tests/serverlist/AppHarness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStream.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"
#include "tests/support/SecretScan.h"

namespace serverlist_test {

namespace {

constexpr char kRootVariable[] = "CALYRA_HARNESS_ROOT";
constexpr char kPhaseVariable[] = "CALYRA_HARNESS_PHASE";
constexpr char kConnectHistoryKey[] = "connectHistory";
constexpr const char* kFolders[] = {"servers", "screenshots", "sshKeys", "deviceProperties"};

void makePrivateFolder(const std::string& path) {
  std::filesystem::create_directories(path);
  chmod(path.c_str(), 0700);
}

}  // namespace

AppHarness::AppHarness() {
  if (const char* inherited = std::getenv(kRootVariable)) {
    m_root = inherited;
  } else {
    char pattern[] = "/tmp/calyra-serverlist-XXXXXX";
    m_root = mkdtemp(pattern);
    m_ownsRoot = true;
  }
  setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", configRoot().c_str(), 1);
  makePrivateFolder(configRoot());
  makePrivateFolder(dataRoot());
  for (const char* name : kFolders) makePrivateFolder(folder(name));
  m_log = ZMutableData::create();
  m_logOutput = ZLoggerOutputStream::create(ZDataOutputStream::create(m_log.get()).get(), kZLogLevelDetail + 10,
                                            ZLoggerOutputStream::Columns{});
  ZLogger::shared()->addOutput(m_logOutput.get());
}

std::string AppHarness::logText() const {
  return std::string(reinterpret_cast<const char*>(m_log->bytes()), m_log->length());
}

std::string AppHarness::secretsFound(const std::vector<std::string>& secrets) const {
  const test_doubles::SecretScan scan(secrets);
  auto findings = scan.scanFolder(dataRoot());
  const auto config = scan.scanFolder(configRoot());
  const auto log = scan.scanBlob(logText(), "log");
  findings.insert(findings.end(), config.begin(), config.end());
  findings.insert(findings.end(), log.begin(), log.end());
  return test_doubles::SecretScan::describe(findings);
}

AppHarness::~AppHarness() {
  stop();
  ZLogger::shared()->removeOutput(m_logOutput.get());
  if (m_ownsRoot) std::filesystem::remove_all(m_root);
}

CYServerList* AppHarness::start(const std::string& cloudURL) {
  m_list = zCast<CYServerList>(ZClassFactory::shared()->createInstance(0, "CYServerList", 0));
  if (!m_list) return nullptr;
  ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  ZSmartPtr<ZArray> history = zCast<ZArray>(defaults->objectForKey(zString(kConnectHistoryKey).get()));
  m_list->init(zString(servers()).get(), nullptr, zString(screenshots()).get(), zString(sshKeys()).get(),
               zString(deviceProperties()).get(), history.get(), zString("com.calyra.Calyra").get(),
               zString("zo-diz").get(), zString("1").get(), nullptr);
  m_list->setCloudStorageType(CYAppSettings::appSettings()->cloudStorageType());
  if (!cloudURL.empty()) m_list->setCloudURL(zString(cloudURL).get());
  m_list->m_connectHistoryChanged.addSelector(this, [](CYServerList*, ZArray* entries) {
    ZSmartPtr<ZUserDefaults> store = ZUserDefaults::shared();
    store->setObjectForKey(entries, zString(kConnectHistoryKey).get());
    store->synchronize();
  });
  m_list->start();
  return m_list.get();
}

void AppHarness::stop() {
  if (!m_list) return;
  m_list->m_connectHistoryChanged.removeTarget(this);
  m_list.reset();
}

std::string AppHarness::phase() {
  const char* phase = std::getenv(kPhaseVariable);
  return phase ? phase : "";
}

pid_t AppHarness::spawn(const std::string& phase, const std::string& root) const {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const std::string childRoot = root.empty() ? m_root : root;
  const pid_t child = fork();
  if (child == 0) {
    setenv(kRootVariable, childRoot.c_str(), 1);
    setenv(kPhaseVariable, phase.c_str(), 1);
    execl("/proc/self/exe", "serverlist_tests", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

bool AppHarness::restart(const std::string& phase) {
  const pid_t child = spawn(phase);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileExists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* directory = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace serverlist_test
