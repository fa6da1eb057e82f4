#pragma once
// What the file-transfer tests share: a client made of the real engine after
// a plain start with the scripted server, a manager over its writer, a
// reader thread that plays the connection's session thread (engine messages
// into the manager, under a stand-in connection mutex), the idle-output
// pump that marks the first session ready, a recorder of the state
// notifications, and trees on disk with their descriptions.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/vnc/RFBAppleFileTransferManager.h"
#include "app/vnc/RFBAppleFileTransferSession.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZThread.h"
#include "security/ZAESCryptor.h"
#include "tests/fakerfb/FakeAFTServer.h"
#include "tests/foundation/MainThreadTestSupport.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace aft_test {

namespace fs = std::filesystem;
using fakerfb::AFTLink;
using fakerfb::AFTMessage;
using fakerfb::Bytes;
using fakerfb::Peer;

struct StreamKeys {
  uint8_t key[16];
  uint8_t iv[16];
  StreamKeys() {
    for (int i = 0; i < 16; ++i) {
      key[i] = static_cast<uint8_t>(0x51 + 3 * i);
      iv[i] = static_cast<uint8_t>(0xA0 ^ (5 * i));
    }
  }
};

// One state notification as the main thread got it.
struct StateRecord {
  uint32_t session = 0;
  int32_t state = -1;
  int64_t managerID = 0;
  std::map<std::string, std::string> values;
  bool onMainThread = false;
  bool has(const char* key) const { return values.count(key) > 0; }
  std::string value(const char* key) const {
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }
};

class StateRecorder {
 public:
  // Records the notifications of one manager once it is named (`only`);
  // what earlier tests left queued on the main loop is delivered first.
  StateRecorder() {
    ZMainLoop::main()->runFor(0.05);
    ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
        this, [this](ZNotification* notification) { record(notification); },
        zString(kCYFTSessionStateNotification).get(), nullptr);
  }
  ~StateRecorder() { ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(this, nullptr, nullptr); }

  std::vector<StateRecord> records;

  void only(uint64_t managerID) {
    m_only = static_cast<int64_t>(managerID);
    std::erase_if(records, [&](const StateRecord& r) { return r.managerID != m_only; });
  }

  std::vector<int32_t> states(uint32_t session) const {
    std::vector<int32_t> list;
    for (const StateRecord& r : records)
      if (r.session == session) list.push_back(r.state);
    return list;
  }
  // The last record of the session in a final state, once there is one.
  std::optional<StateRecord> final(uint32_t session) const {
    for (const StateRecord& r : records)
      if (r.session == session && (r.state == 3 || r.state == 4)) return r;
    return std::nullopt;
  }
  bool waitFinal(uint32_t session, double seconds = 30) {
    return runMainLoopUntil([&] { return final(session).has_value(); }, seconds);
  }
  bool waitCount(size_t finals, double seconds = 30) {
    return runMainLoopUntil(
        [&] {
          size_t n = 0;
          for (const StateRecord& r : records) n += r.state == 3 || r.state == 4;
          return n >= finals;
        },
        seconds);
  }

 private:
  void record(ZNotification* notification) {
    StateRecord r;
    r.onMainThread = ZThread::isMainThread();
    if (auto* object = zCastBorrowed<ZNumber>(notification->object())) r.managerID = object->longLongValue();
    auto* info = zCastBorrowed<ZDictionary>(notification->userInfo());
    for (const char* key :
         {"sessionID", "state", "revealPath", "name", "serverName", "isTransmitter", "transmissionSize", "bytesSent",
          "errorCode"}) {
      ZSmartPtr<ZObject> value = info ? info->objectForKey(zString(key).get()) : nullptr;
      if (!value) continue;
      if (auto* number = zCastBorrowed<ZNumber>(value.get()))
        r.values[key] = std::to_string(number->longLongValue());
      else if (auto* text = zCastBorrowed<ZString>(value.get()))
        r.values[key] = text->utf8String();
    }
    r.session = static_cast<uint32_t>(std::stoll(r.value("sessionID").empty() ? "0" : r.value("sessionID")));
    r.state = std::stoi(r.value("state").empty() ? "-1" : r.value("state"));
    if (!m_only || r.managerID == *m_only) records.push_back(r);
  }

  std::optional<int64_t> m_only;
};

// The engine's delegate that hands file-copy messages to the manager, as the
// connection does.
class FileCopyRouter : public ZObject, public MRFBClientDelegate {
 public:
  static constexpr char kClassName[] = "FileCopyRouter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FileCopyRouter, ZObject, MRFBClientDelegate>(this, name); }

  FileCopyRouter(std::recursive_mutex* connection, RFBAppleFileTransferManager* manager)
      : m_connection(connection), m_manager(manager) {}
  void fileCopyMessageDidArrive(RFBClient*, uint32_t session, uint16_t command, ZData* payload) override {
    std::lock_guard lock(*m_connection);
    m_manager->handleCommand(session, command, payload);
  }

 private:
  std::recursive_mutex* m_connection;
  RFBAppleFileTransferManager* m_manager;
};

// A connected client with a manager; the scripted server, an Apple one,
// gets an AFTLink after a start without authentication (encrypted both
// ways when asked).
class TransferClient {
 public:
  using Script = std::function<void(AFTLink&)>;

  explicit TransferClient(Script script, bool encrypted = false)
      : m_server([script, encrypted](Peer& peer) {
          if (!fakerfb::appleStart(peer, fakerfb::serverInit(64, 48, fakerfb::Bytes{'f'}))) return;
          AFTLink link(peer);
          if (encrypted) {
            const StreamKeys keys;
            link.encrypt(keys.key, keys.iv);
          }
          script(link);
          fakerfb::drainUntilClosed(peer);
        }) {
    m_engine = std::make_unique<vnc_test::LoopbackEngine>(m_server.port());
    EXPECT_TRUE(m_engine->connected);
    RFBClient* engine = m_engine->client.get();
    m_manager = ZSmartPtr<RFBAppleFileTransferManager>(
        new RFBAppleFileTransferManager(engine->writer().get(), zString("Test Mac").get()));
    m_router = ZSmartPtr<FileCopyRouter>(new FileCopyRouter(&m_connection, m_manager.get()));
    vnc_test::plainHandshake(engine, m_router.get(), false);
    if (encrypted) {
      const StreamKeys keys;
      engine->writer()->enableEncryption(ZAESCryptorCBC::create(keys.key, 128, keys.iv).get());
      engine->source()->enableDecryption(ZAESCryptorCBC::create(keys.key, 128, keys.iv).get());
    }
    m_reader = std::thread([this] {
      while (!m_stopping && client()->readServerMessage(nullptr, nullptr) >= 0) {
      }
    });
    m_pump = std::thread([this] {
      while (!m_stopping) {
        {
          std::lock_guard lock(m_connection);
          if (client()->writer()->isOutputFlushed()) m_manager->markFirstSessionReady();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~TransferClient() { EXPECT_TRUE(finish().empty()); }

  RFBClient* client() { return m_engine->client.get(); }
  RFBAppleFileTransferManager* manager() { return m_manager.get(); }
  std::recursive_mutex& connection() { return m_connection; }

  void receive(const std::vector<std::string>& serverPaths, const std::string& localFolder) {
    ZSmartPtr<ZMutableArray> paths = ZMutableArray::create();
    for (const std::string& path : serverPaths) paths->addObject(zString(path).get());
    std::lock_guard lock(m_connection);
    m_manager->startReceiving(paths.get(), zString(localFolder).get());
  }
  void transmit(const std::vector<std::string>& localPaths, const std::string& serverFolder) {
    ZSmartPtr<ZMutableArray> paths = ZMutableArray::create();
    for (const std::string& path : localPaths) paths->addObject(zString(path).get());
    std::lock_guard lock(m_connection);
    m_manager->startTransmitting(paths.get(), zString(serverFolder).get());
  }
  void stopAll() {
    std::lock_guard lock(m_connection);
    m_manager->stopAllSessions();
  }
  bool hasSessions() {
    std::lock_guard lock(m_connection);
    return m_manager->hasSessions();
  }

  // Stops the threads, closes the client's end and collects what the server
  // noted.
  std::vector<std::string> finish() {
    if (m_finished) return {};
    m_finished = true;
    m_stopping = true;
    m_engine->socket->cancel();
    m_reader.join();
    m_pump.join();
    m_manager = nullptr;
    m_engine.reset();
    return m_server.join();
  }

 private:
  fakerfb::FakeRFBServer m_server;
  std::unique_ptr<vnc_test::LoopbackEngine> m_engine;
  std::recursive_mutex m_connection;
  ZSmartPtr<RFBAppleFileTransferManager> m_manager;
  ZSmartPtr<FileCopyRouter> m_router;
  std::atomic<bool> m_stopping{false};
  std::thread m_reader;
  std::thread m_pump;
  bool m_finished = false;
};

// A fresh folder under the test temporary directory, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "calyra-aft-XXXXXX").string();
    m_path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline std::string pattern(size_t length, uint32_t seed) {
  std::string bytes(length, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

inline void writeFile(const std::string& path, const std::string& bytes, mode_t mode, int64_t modified) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  chmod(path.c_str(), mode);
  const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline void setFolder(const std::string& path, mode_t mode, int64_t modified) {
  chmod(path.c_str(), mode);
  const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The source tree of the copy tests under folder/name: empty, exactly one
// piece and one byte more, nested folders, and a link inside the tree.
inline void makeSourceTree(const std::string& root) {
  fs::create_directories(root + "/sub/inner");
  writeFile(root + "/empty", "", 0600, 1500000000);
  writeFile(root + "/exact.bin", pattern(65536, 1), 0640, 1500000100);
  writeFile(root + "/over.bin", pattern(65537, 2), 0644, 1500000200);
  writeFile(root + "/sub/inner/deep.txt", "deep inside\n", 0600, 1500000300);
  fs::create_symlink("../exact.bin", root + "/sub/to-exact");
  setFolder(root + "/sub/inner", 0750, 1500000400);
  setFolder(root + "/sub", 0755, 1500000500);
  setFolder(root, 0700, 1500000600);
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each entry of a tree (the root as "."), with kind, permission bits,
// modification time and content or link target.
inline std::vector<std::string> describe(const std::string& root) {
  std::vector<std::string> lines;
  auto one = [&](const fs::path& path, const std::string& relative) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    std::string line = relative + " ";
    if (S_ISLNK(st.st_mode)) {
      line += "link -> " + fs::read_symlink(path).string();
    } else {
      line += std::string(S_ISDIR(st.st_mode) ? "dir " : "file ") + std::to_string(st.st_mode & 07777) + " " +
              std::to_string(st.st_mtime);
      if (S_ISREG(st.st_mode)) {
        const std::string content = fileText(path);
        line += " " + std::to_string(content.size()) + " " + std::to_string(std::hash<std::string>{}(content));
      }
    }
    lines.push_back(line);
  };
  one(root, ".");
  struct stat st {};
  if (lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    for (const auto& entry : fs::recursive_directory_iterator(root))
      one(entry.path(), fs::relative(entry.path(), root).string());
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline uint32_t umaskBits() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

}  // namespace aft_test
