#pragma once
// The surroundings of the screens the computer list embeds, in the headless
// host: a server list over folders of the test's own with a fake keychain,
// the cloud account session that records the tokens it is handed, and,
// once started, the cloud computer list as a double whose start and login
// pages the test chooses.

#include <filesystem>
#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/NullGSSession.h"
#include "tests/support/UIDriver.h"

namespace neighbours_test {

class TokenSession final : public ZObject, public NullGSSession {
 public:
  static constexpr char kClassName[] = "TokenSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TokenSession, ZObject, MCYGSSession>(this, name); }

  void loginWithTokens(const ZString* access, const ZString* refresh) override {
    logins.push_back({text(access), text(refresh)});
  }
  static std::string text(const ZString* value) { return value ? zUTF8(value) : "(null)"; }

  std::vector<std::vector<std::string>> logins;
};

// The cloud computer list with the service's pages: empty texts stand for
// no page. The start page carries the number of times it was asked for, so
// a reload shows; the login page carries the extras it was given.
class PagesCloudScanner final : public test_doubles::FakeCloudScanner {
 public:
  static constexpr char kClassName[] = "PagesCloudScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PagesCloudScanner, FakeCloudScanner>(this, name); }

  static void install();
  static inline std::string s_startPage;
  static inline std::string s_loginPage;

  ZSmartPtr<ZString> startPageURL(const ZDictionary* extras) override;
  ZSmartPtr<ZString> authorizeURL(const ZDictionary* extras) override;

 private:
  int m_startPages = 0;
};

class NeighboursWorld {
 public:
  explicit NeighboursWorld(const UIHostSettings& host = UIHostSettings::phone());
  ~NeighboursWorld();
  NeighboursWorld(const NeighboursWorld&) = delete;
  NeighboursWorld& operator=(const NeighboursWorld&) = delete;

  UIDriver& driver() { return m_driver; }
  CYServerList* list() const { return m_list.get(); }
  TokenSession* session() const { return m_session.get(); }
  // Starts the server list, which makes the cloud computer list.
  void start();
  // A stored computer of the type with its uid, name and address.
  ZSmartPtr<RFBServerSettings> storeRecord(const char* type, const char* uid, const char* name,
                                           const char* address = "10.0.0.9");

 private:
  UIDriver m_driver;
  std::filesystem::path m_root;
  ZSmartPtr<TokenSession> m_session = zNew<TokenSession>();
  ZSmartPtr<CYServerList> m_list;
};

}  // namespace neighbours_test
