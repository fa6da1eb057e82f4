#pragma once
// What the start-up and connector tests share: a home folder of the test's
// own (the data and Documents folders under it), a cloud session that
// records what the server list and the delegate hand it, a server list
// class over a fake keychain and that session, registered in a registry of
// the test's own under "CYServerList".

#include <filesystem>
#include <string>
#include <vector>

#include "app/launch/CYAppDelegate.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NullGSSession.h"

namespace launch_test {

inline std::string text(const ZString* value) { return value ? zUTF8(value) : std::string("(null)"); }

// HOME and XDG_DATA_HOME (so the data folder) point into a fresh folder
// while it lives.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path dataFolder() const { return m_root / "data" / kZBundleIdentifier; }
  std::filesystem::path documents() const { return dataFolder() / "Documents"; }

 private:
  std::filesystem::path m_root;
  std::string m_oldHome;
  std::string m_oldData;
};

class RecordingSession final : public ZObject, public NullGSSession {
 public:
  static constexpr char kClassName[] = "RecordingSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingSession, ZObject, MCYGSSession>(this, name); }

  int32_t setServer(const ZURL*, const ZString* clientID, const ZString* productName, const ZString* productVersion,
                    int32_t, const ZDictionary*) override {
    server = {text(clientID), text(productName), text(productVersion)};
    return 0;
  }
  void start() override { ++starts; }

  void setPushToken(const ZString* token, uint64_t types) override { tokens.push_back({text(token), types}); }

  struct Token {
    std::string token;
    uint64_t types;
    bool operator==(const Token&) const = default;
  };
  // Client identifier, product name and version of the last setServer.
  std::vector<std::string> server;
  std::vector<Token> tokens;
  int starts = 0;
};

// The server list the test registry makes: the real one over a fake
// keychain and the recording session of the moment.
class TestServerList final : public CYServerList {
 public:
  static constexpr char kClassName[] = "TestServerList";
  ZClassName className() const override { return kClassName; }
  TestServerList();
  static inline ZSmartPtr<RecordingSession> s_session;
};

// A registry holding only the test server list (or nothing).
ZSmartPtr<ZClassFactory> testRegistry(bool withServerList = true);

// Writes a file with the text, making its folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
std::string readFile(const std::filesystem::path& path);

}  // namespace launch_test
