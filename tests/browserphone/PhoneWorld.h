#pragma once
// The phone's computer screens in the headless host, phone idiom: a real
// server list over folders and a keychain of the test's own, started with
// the scanner doubles (the LAN scanner, each group's, and a cloud list
// whose account state the test sets), so nothing sweeps a network; the
// scene's list model over it; and a delegate that records what the list
// screens send, as texts.

#include <filesystem>
#include <string>
#include <vector>

#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/serverlist/CYServerListView.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/MCYContainerController.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/FakeScanners.h"
#include "tests/support/NullGSSession.h"
#include "tests/support/UIDriver.h"

namespace phone_test {

inline std::string text(const ZString* value) { return value ? zUTF8(value) : std::string(); }

// The account session: its user's e-mail and a token that saveCloudLogin
// stores; nothing goes out.
class PhoneSession final : public ZObject, public NullGSSession {
 public:
  static constexpr char kClassName[] = "PhoneSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<PhoneSession, ZObject, MCYGSSession>(this, name); }

  ZSmartPtr<ZString> userEmail() override { return m_email; }
  ZSmartPtr<ZString> accessToken() override { return m_token; }
  void loginWithTokens(const ZString* access, const ZString* refresh) override {
    m_logins.push_back(text(access) + " " + text(refresh));
  }

  ZSmartPtr<ZString> m_email;
  ZSmartPtr<ZString> m_token;
  // The token pairs the login handed over.
  std::vector<std::string> m_logins;
};

// The cloud computer list, with the display status the test sets.
class PhoneCloudScanner final : public test_doubles::FakeCloudScanner {
 public:
  static constexpr char kClassName[] = "PhoneCloudScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<PhoneCloudScanner, test_doubles::FakeCloudScanner>(this, name);
  }

  static void install();
  int32_t statusCode() override { return m_status; }
  // Sets the status and fires the state listeners, as the real list does.
  void setStatus(int32_t status);

 private:
  int32_t m_status = kStatusNotLoggedIn;
};

// A group's scanner whose rescan only plays a scan's start and scans until
// it is stopped; nothing is pinged.
class PhoneStoredScanner final : public test_doubles::FakeStoredScanner {
 public:
  static constexpr char kClassName[] = "PhoneStoredScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<PhoneStoredScanner, test_doubles::FakeStoredScanner>(this, name);
  }

  static void install();
  bool isScanning() const override { return m_scanning; }
  void refresh() override;
  void stopScanning() override;
  int refreshes() const { return m_refreshes; }

 private:
  bool m_scanning = false;
  int m_refreshes = 0;
};

// What a list screen sent its delegate, one text each: "screen <name>",
// "disclosure <name> <scanner uid>", "add <scanner uid>".
class RecordingDelegate final : public UIObject, public MCYContainerControllerDelegate {
 public:
  static constexpr char kClassName[] = "PhoneRecordingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingDelegate, UIObject, MCYContainerControllerDelegate>(this, name);
  }

  void serverScreenClicked(UIViewController* list, CYCommonSettings* settings) override;
  void serverDisclosureClicked(UIViewController* list, CYCommonSettings* settings, CYNetScanner* scanner) override;
  void addClicked(UIViewController* list, CYNetScanner* scanner) override;
  ZSmartPtr<UIMenu> menuForSettings(UIViewController*, CYCommonSettings*, CYNetScanner*) override { return nullptr; }

  std::vector<std::string> take() { return std::exchange(m_events, {}); }
  // The records the taps carried, in order.
  std::vector<ZSmartPtr<CYCommonSettings>> m_records;

 private:
  std::vector<std::string> m_events;
};

class PhoneWorld {
 public:
  // Without agents the server list makes no cloud computer list.
  explicit PhoneWorld(bool allowAgents = true);
  ~PhoneWorld();
  PhoneWorld(const PhoneWorld&) = delete;
  PhoneWorld& operator=(const PhoneWorld&) = delete;

  UIDriver& driver() { return m_driver; }
  CYServerList* list() const { return m_list.get(); }
  CYServerListView* model() const { return m_model.get(); }
  PhoneSession* session() const { return m_session.get(); }
  // Null without agents.
  PhoneCloudScanner* cloud() const;
  test_doubles::FakeLocalScanner* local() const;
  CYNetScannerStored* group(uint64_t index) const;
  CYNetScannerView* viewOf(const CYNetScanner* scanner) const;

  // A stored VNC computer of that uid, in the groups given, saved through
  // the server list (which tells the group scanners).
  ZSmartPtr<RFBServerSettings> store(const char* uid, const char* name, const char* address,
                                     const std::vector<std::string>& groups = {});
  // A new group, applied as the groups screen applies one.
  CYNetScannerStored* addGroup(const char* uid, const char* name);
  // Stores a cloud login, so the lists follow the account's status.
  void saveCloudLogin();

 private:
  UIDriver m_driver;
  std::filesystem::path m_root;
  ZSmartPtr<PhoneSession> m_session;
  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<CYServerListView> m_model;
};

}  // namespace phone_test
