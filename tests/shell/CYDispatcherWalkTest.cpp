// The connection flow end to end against a real Xvnc, headless: the
// "Connecting to" alert, the VNC credential form with the keyboard on its
// first field, the typed password with "Store Credentials" on, Done, the
// "Authenticating..." and "Receiving screen..." alerts, the session screen
// with Xvnc's own pixels in the frame buffer, and the stop that writes the
// thumbnail and keeps the password in the keychain only; then a refused
// password, and what a stop saves or leaves alone by the computer's
// settings.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/screen/RFBFramebuffer.h"
#include "app/settings/CYAuthModelRFB.h"
#include "app/vnc/RFBConnection.h"
#include "graphics2d/ZBitmapImage.h"
#include "tests/shell/DispatcherTestSupport.h"
#include "tests/shell/FlowWalk.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/SecretScan.h"
#include "tests/support/XHelper.h"

namespace shell_test {
namespace {

constexpr char kUID[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[entry.path().string()] = readFile(entry.path().string());
  }
  return files;
}

// A PNG's sides from its header, {0, 0} when it is no PNG.
ZIntSize pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto word = [&](size_t at) {
    return int64_t(uint8_t(bytes[at])) << 24 | int64_t(uint8_t(bytes[at + 1])) << 16 |
           int64_t(uint8_t(bytes[at + 2])) << 8 | int64_t(uint8_t(bytes[at + 3]));
  };
  return {word(16), word(20)};
}

class DispatcherWalkTest : public DispatcherXvncTest {
 protected:
  void SetUp() override {
    DispatcherXvncTest::SetUp();
    if (IsSkipped()) return;
    // The switch starts off: turning it on is the user's doing.
    CYAppSettings::appSettings()->setOfferSavingCredentialsByDefault(false);
    CYAppSettings::appSettings()->setIsAutoreconnect(false);
  }

  // Xvnc with its pattern on screen and the computer stored for it.
  ZSmartPtr<RFBServerSettings> startPatternPeer(XvncOptions::Security security) {
    XvncOptions options;
    options.security = security;
    options.extraArguments = {"-BlacklistThreshold=1000000"};
    if (!m_peer.start(options)) return nullptr;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"pattern", "7"}, {"blankcursor"}, {"warp", "0", "0"}}) {
      const xhelper_test::Outcome outcome = xhelper_test::run(m_peer.displayName(), command);
      EXPECT_EQ(outcome.status, 0) << command[0] << ": " << outcome.errors;
    }
    // Owned by the list's keychain, as the list's own records are.
    ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(),
                                          zString("computer").get(), zString("127.0.0.1").get(), m_list.keychain());
    record->setPort(static_cast<int32_t>(m_peer.port()));
    // Every colour exactly as the server has it.
    zCastBorrowed<RFBSettings>(record.get())->setPreferredBpp(ZNumber::numberWithInt(32).get());
    record->setObjectForKey(zString(kUID).get(), zString("serverUid").get());
    m_list.list()->addOrUpdateServer(record.get(), false, nullptr);
    m_list.list()->saveServerSettings(record.get());
    return record;
  }
  CYServerList* list() const { return m_list.list(); }

  // The form on screen: the password typed, "Store Credentials" on, Done.
  void answerTheForm(const char* password) {
    ASSERT_TRUE(m_walk.waitForEditor()) << testing::PrintToString(m_driver.presentedClasses());
    CYSettingsController* form = m_walk.editor();
    EXPECT_TRUE(zCast<CYAuthModelRFB>(form->settings()));
    EXPECT_EQ(UIDriver::text(form->title()), "computer");
    EXPECT_EQ(m_driver.presentedStack().back()->modalPresentationStyle(), kUIModalPresentationFormSheet);
    const std::optional<UIFormRow> field = FlowWalk::rowOfKey(form, "vncPassword");
    const std::optional<UIFormRow> store = FlowWalk::rowOfKey(form, "needStoreAuth");
    ASSERT_TRUE(field && store);
    EXPECT_TRUE(field->controlIsFirstResponder) << "the keyboard is on the first field";
    EXPECT_FALSE(store->switchOn);
    ASSERT_TRUE(UIFormDriver(form->tableView()).typeInto(field->indexPath, password));
    ASSERT_TRUE(UIFormDriver(form->tableView()).toggleSwitch(store->indexPath));
    ASSERT_TRUE(m_driver.tapBarButton("Done"));
  }
  bool sessionRunning() const { return FlowWalk::sessionRunning(m_dispatcher.get()); }
  // The frame buffer's pixels as 0x00RRGGBB words, top row first.
  std::vector<uint32_t> frameBufferWords() {
    const ZSmartPtr<CYServerConnection> connection = m_dispatcher->activeConnection();
    auto* rfb = connection ? zCastBorrowed<RFBConnection>(connection->connection().get()) : nullptr;
    const ZSmartPtr<RFBFramebuffer> frameBuffer = rfb ? rfb->frameBuffer() : nullptr;
    if (!frameBuffer) return {};
    const RFBFramebuffer::Lock lock(*frameBuffer);
    const ZSmartPtr<ZBitmapImage> image = frameBuffer->bitmap()->createImage();
    std::vector<uint32_t> words;
    for (int64_t y = 0; image && y < image->height(); ++y) {
      const uint8_t* pixel = image->row(y);
      for (int64_t x = 0; x < image->width(); ++x, pixel += 4) {
        const uint32_t r = image->isBGRA() ? pixel[2] : pixel[0];
        const uint32_t b = image->isBGRA() ? pixel[0] : pixel[2];
        words.push_back(r << 16 | uint32_t(pixel[1]) << 8 | b);
      }
    }
    return words;
  }
  bool keychainHolds(const std::string& secret) const {
    auto* keychain = static_cast<test_doubles::FakeKeychain*>(m_list.keychain());
    for (const test_doubles::FakeKeychain::Item& item : keychain->items()) {
      if (item.secret &&
          std::string(reinterpret_cast<const char*>(item.secret->bytes()), item.secret->length()).find(secret) !=
              std::string::npos)
        return true;
    }
    return false;
  }
  std::string thumbnailPath() const { return text(m_list.list()->thumbnailPath(zString(kUID).get()).get()); }
  // Stops from the session screen and waits for the scene's root.
  void stopFromTheScreen() {
    m_dispatcher->viewer()->close();
    ASSERT_TRUE(m_walk.until([&] {
      return !m_dispatcher->hasActiveConnection() && !m_dispatcher->viewer() && m_driver.presentedStack().size() == 1;
    }));
  }

  FlowWalk m_walk{m_driver};
};

TEST_F(DispatcherWalkTest, FromConnectingThroughTheFormToTheSessionAndItsStop) {
  const ZSmartPtr<RFBServerSettings> record = startPatternPeer(XvncOptions::Security::kVncAuth);
  ASSERT_TRUE(record);
  const std::string port = std::to_string(m_peer.port());
  m_dispatcher->connect(record.get(), 0);
  answerTheForm("secret12");
  ASSERT_TRUE(m_walk.until([&] { return sessionRunning(); })) << testing::PrintToString(m_walk.alerts());
  EXPECT_EQ(m_walk.alerts(),
            (std::vector<std::string>{"computer | Connecting to 127.0.0.1:" + port + "...",
                                      "computer | Authenticating...", "computer | Receiving screen..."}));
  EXPECT_EQ(m_driver.alertsPresented(), 0);
  EXPECT_EQ(m_dispatcher->viewer()->modalPresentationStyle(), kUIModalPresentationFullScreen);

  // Xvnc's own picture, pixel for pixel.
  const std::vector<uint32_t> expected = xhelper_test::snapWords(m_peer.displayName());
  const std::vector<uint32_t> shown = frameBufferWords();
  ASSERT_EQ(shown.size(), expected.size());
  ASSERT_EQ(shown.size(), 800u * 600u);
  size_t differing = 0;
  size_t first = expected.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (shown[i] == expected[i]) continue;
    ++differing;
    first = std::min(first, i);
  }
  EXPECT_EQ(differing, 0u) << "first at " << first << ": " << std::hex << (first < shown.size() ? shown[first] : 0)
                           << " for " << (first < shown.size() ? expected[first] : 0);

  stopFromTheScreen();
  const ZIntSize thumbnail = pngSize(readFile(thumbnailPath()));
  EXPECT_EQ(thumbnail, (ZIntSize{500, 375})) << thumbnailPath();
  ASSERT_TRUE(m_driver.runUntil([&] { return m_peer.output().find("closed") != std::string::npos; }))
      << m_peer.output();
  EXPECT_EQ(m_driver.alertsPresented(), 0);

  // Saved with its password, which is in the keychain and in no file.
  const ZSmartPtr<CYCommonSettings> stored = list()->serverWithUID(zString(kUID).get());
  ASSERT_TRUE(stored);
  EXPECT_EQ(text(stored->stringForKey(zString("vncPassword").get()).get()), "secret12");
  EXPECT_TRUE(keychainHolds("secret12"));
  const test_doubles::SecretScan scan({"secret12"});
  EXPECT_EQ(test_doubles::SecretScan::describe(scan.scanFolder(m_list.root())), "");
}

TEST_F(DispatcherWalkTest, ARefusedPasswordIsForgottenAndReconnectAsksAgain) {
  const ZSmartPtr<RFBServerSettings> record = startPatternPeer(XvncOptions::Security::kVncAuth);
  ASSERT_TRUE(record);
  // A stored password that Xvnc refuses: no form, the refusal at once.
  ZSmartPtr<RFBServerSettings> withPassword = zCast<RFBServerSettings>(record->copy());
  zCastBorrowed<RFBSettings>(withPassword.get())->setSecurityType(2);
  zCastBorrowed<RFBSettings>(withPassword.get())->setVncPassword(zString("wrong-pw").get());
  withPassword->setNeedStoreAuth(true);
  list()->saveServerSettings(withPassword.get());
  ASSERT_TRUE(keychainHolds("wrong-pw"));

  m_dispatcher->connect(withPassword.get(), 0);
  ASSERT_TRUE(m_walk.until([&] { return m_driver.alert() && m_driver.alert()->title == "Authentication"; }))
      << testing::PrintToString(m_walk.alerts());
  EXPECT_EQ(m_driver.alert()->message, "Authentication failure") << "Xvnc's reason";
  EXPECT_EQ(m_driver.alert()->actions, (std::vector<std::string>{"OK", "Reconnect"}));
  EXPECT_FALSE(keychainHolds("wrong-pw"));
  const test_doubles::SecretScan scan({"wrong-pw"});
  EXPECT_EQ(test_doubles::SecretScan::describe(scan.scanFolder(m_list.root())), "");
  EXPECT_FALSE(list()->serverWithUID(zString(kUID).get())->stringForKey(zString("vncPassword").get()));

  // Reconnect runs the flow again: this time the form, and the session.
  m_walk.clearAlerts();
  ASSERT_TRUE(m_driver.tapAlertAction("Reconnect"));
  answerTheForm("secret12");
  ASSERT_TRUE(m_walk.until([&] { return sessionRunning(); })) << testing::PrintToString(m_walk.alerts());
  EXPECT_EQ(m_walk.alerts().front(), "computer | Connecting to 127.0.0.1:" + std::to_string(m_peer.port()) + "...");
  stopFromTheScreen();
  EXPECT_TRUE(keychainHolds("secret12"));
}

// --- What a stop saves

struct SavingCase {
  const char* name;
  std::function<void(RFBServerSettings*)> mark;
  bool thumbnailWritten;
  bool filesUnchanged;
};

TEST_F(DispatcherWalkTest, AStopSavesWhatTheComputersSettingsAllow) {
  const SavingCase cases[] = {
      {"plain", [](RFBServerSettings*) {}, true, false},
      {"one-off connection",
       [](RFBServerSettings* r) { r->setBoolForKey(true, zString("settings.doNotSaveSettings").get()); }, false, true},
      {"no thumbnails", [](RFBServerSettings* r) { r->setStoreThumbnail(false); }, false, false},
  };
  const ZSmartPtr<RFBServerSettings> record = startPatternPeer(XvncOptions::Security::kNone);
  ASSERT_TRUE(record);
  for (const SavingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored computer as it is, and an old thumbnail.
    ZSmartPtr<RFBServerSettings> stored = zCast<RFBServerSettings>(record->copy());
    if (std::string(c.name) == "no thumbnails") stored->setStoreThumbnail(false);
    list()->saveServerSettings(stored.get());
    list()->saveThumbnail(ZData::createWithBytes("old", 3).get(), stored.get());
    const std::map<std::string, std::string> before = filesUnder(m_list.root());
    ASSERT_EQ(readFile(thumbnailPath()), "old");

    ZSmartPtr<RFBServerSettings> connected = zCast<RFBServerSettings>(stored->copy());
    c.mark(connected.get());
    m_dispatcher->connect(connected.get(), 0);
    ASSERT_TRUE(m_walk.until([&] { return sessionRunning(); })) << testing::PrintToString(m_walk.alerts());
    stopFromTheScreen();
    const std::string thumbnail = readFile(thumbnailPath());
    if (c.thumbnailWritten) {
      EXPECT_EQ(pngSize(thumbnail), (ZIntSize{500, 375}));
    } else if (c.filesUnchanged) {
      EXPECT_EQ(thumbnail, "old") << "the old thumbnail stays";
    } else {
      // No picture of this session; the list's own save of a computer that
      // keeps no thumbnails removes the old one.
      EXPECT_EQ(pngSize(thumbnail), (ZIntSize{0, 0}));
    }
    if (c.filesUnchanged) {
      EXPECT_EQ(filesUnder(m_list.root()), before) << "nothing stored changes";
    }
    EXPECT_TRUE(list()->serverWithUID(zString(kUID).get()));
  }
}

}  // namespace
}  // namespace shell_test
