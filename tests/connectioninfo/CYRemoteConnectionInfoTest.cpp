// The connection-information texts: the duration, size and rate formats at
// their boundaries, the title and subtitle, the statistics lines of a
// connection standing in for each protocol, and the byte totals of a live
// VNC session to Xvnc.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/connection/CYRemoteConnectionInfo.h"
#include "app/connection/MCYPlaybackControl.h"
#include "foundation/ZClock.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBConnectionTestSupport.h"
#include "tests/vnc/XScreenPixels.h"

namespace {

// A connection that answers the statistics the test gives it and, when
// told, plays back a recording.
class StatisticsConnection final : public connection_test::TestConnection, public MCYPlaybackControl {
 public:
  static constexpr char kClassName[] = "StatisticsConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<StatisticsConnection, connection_test::TestConnection, MCYPlaybackControl>(this, name);
  }
  bool canHandleSettings(RFBServerSettings*) override { return true; }
  ZSmartPtr<ZDictionary> connectionInfo() override { return statistics; }
  bool isPlayingRecording() override { return playing; }
  ZSmartPtr<RFBServerSettings> currentSettings() override { return shownSettings; }

  ZSmartPtr<ZMutableDictionary> statistics;
  ZSmartPtr<RFBServerSettings> shownSettings;
  bool playing = false;
};

std::string text(const ZSmartPtr<ZString>& string) { return string ? zUTF8(string.get()) : "(null)"; }

std::vector<std::string> linesOf(const std::string& all) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(all.substr(start, end - start));
  lines.push_back(all.substr(start));
  return lines;
}

ZSmartPtr<ZNumber> number(long long value) { return ZNumber::numberWithLongLong(value); }

class ConnectionInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_settings = connection_test::settingsFor("connectionTypeVNC", "vnc.example", 5901);
    m_connection->setup(
        CYRemoteConnectionInitArgs::create(m_settings.get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr).get());
    m_renderer->setDesktopRect({0, 0, 1440, 900});
    m_connection->setRenderer(m_renderer.get());
    m_info->setClock(m_clock.get());
    m_connection->shownSettings = m_settings;
  }
  void TearDown() override { m_connection->stop(); }

  void set(ZObject* value, const char* key) { m_connection->statistics->setObjectForKey(value, zString(key).get()); }
  void setTotals(long long in, long long out) {
    set(number(in).get(), "kRemoteConnectionTotalBytesIn");
    set(number(out).get(), "kRemoteConnectionTotalBytesOut");
  }
  std::vector<std::string> lines() { return linesOf(text(m_info->infoText())); }

  ZSmartPtr<RFBServerSettings> m_settings;
  ZSmartPtr<StatisticsConnection> m_connection{new StatisticsConnection()};
  ZSmartPtr<HeadlessRenderer> m_renderer{new HeadlessRenderer()};
  ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  ZSmartPtr<CYRemoteConnectionInfo> m_info = CYRemoteConnectionInfo::create(m_connection.get());
};

TEST_F(ConnectionInfoTest, DurationSwitchesToHoursAtOneHour) {
  struct Case {
    double seconds;
    const char* shown;
  };
  m_info->markActivity();
  double passed = 0;
  for (const Case& c :
       {Case{0, "Duration: 00:00"}, Case{59.99, "Duration: 00:59"}, Case{3599, "Duration: 59:59"},
        Case{3600, "Duration: 01:00:00"}, Case{3661.5, "Duration: 01:01:01"}, Case{360000, "Duration: 100:00:00"}}) {
    m_clock->advance(c.seconds - passed);
    passed = c.seconds;
    EXPECT_EQ(lines().front(), c.shown) << c.seconds;
  }
  // A reconnect moves the sampling base, never the start.
  m_info->markActivity();
  EXPECT_EQ(lines().front(), "Duration: 100:00:00");
}

TEST_F(ConnectionInfoTest, BeforeTheFirstPictureTheDurationIsZero) {
  m_clock->advance(5000);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Duration: 00:00", "Resolution: 1440x900"}));
}

TEST_F(ConnectionInfoTest, ARecordingHasNoDuration) {
  m_connection->playing = true;
  m_info->markActivity();
  EXPECT_EQ(lines(), std::vector<std::string>{"Resolution: 1440x900"});
}

TEST(ConnectionInfoFormats, SizesChangeUnitAtEachPowerOf1024) {
  struct Case {
    uint64_t bytes;
    const char* shown;
  };
  for (const Case& c : {Case{0, "0.0 KB"}, Case{512, "0.5 KB"}, Case{1048575, "1024.0 KB"}, Case{1048576, "1.0 MB"},
                        Case{1073741823, "1024.0 MB"}, Case{1073741824, "1.00 GB"}, Case{5ull << 40, "5120.00 GB"}}) {
    EXPECT_EQ(text(CYRemoteConnectionInfo::sizeText(c.bytes)), c.shown) << c.bytes;
  }
}

TEST(ConnectionInfoFormats, RatesChangeUnitAt1024) {
  struct Case {
    float rate;
    const char* shown;
  };
  for (const Case& c : {Case{0, "0 B/s"}, Case{1023.6f, "1024 B/s"}, Case{1024, "1.0 KB/s"},
                        Case{1048575, "1024.0 KB/s"}, Case{1048576, "1.00 MB/s"}, Case{3407872, "3.25 MB/s"}}) {
    EXPECT_EQ(text(CYRemoteConnectionInfo::rateText(c.rate)), c.shown) << c.rate;
  }
}

TEST_F(ConnectionInfoTest, LongNamesAreCutAfterFortyCharacters) {
  const std::string forty(40, 'n');
  struct Case {
    std::string name;
    std::string shown;
  };
  for (const Case& c : {Case{forty, forty}, Case{forty + "x", forty + "..."},
                        // A character of two units at the cut is not split.
                        Case{std::string(39, 'n') + "\xF0\x9F\x96\xA5" + "x", std::string(39, 'n') + "..."}}) {
    m_settings->setName(zString(c.name).get());
    EXPECT_EQ(text(m_info->title()), c.shown);
  }
}

TEST_F(ConnectionInfoTest, SubtitleIsTheUserThenTheComputerIDThenTheAddress) {
  EXPECT_EQ(text(m_info->subtitle()), "vnc.example");
  m_settings->setAgentMachineUID(zString("MACHINE-1").get());
  EXPECT_EQ(text(m_info->subtitle()), "MACHINE-1");
  ZSmartPtr<ZObject> picture = zString("a picture");
  m_info->setUserNameAndIcon(picture.get(), zString("Jane Appleseed").get());
  EXPECT_EQ(text(m_info->subtitle()), "Jane Appleseed");
  EXPECT_EQ(m_info->icon().get(), picture.get());
}

TEST_F(ConnectionInfoTest, EveryStatisticHasItsLineInOrder) {
  m_connection->statistics = ZMutableDictionary::create();
  m_info->markActivity();
  m_clock->advance(65);
  set(number(1920).get(), "kRemoteConnectionPhysWidth");
  set(number(1080).get(), "kRemoteConnectionPhysHeight");
  setTotals(512, 3 << 20);
  set(number(42).get(), "kRemoteConnectionCYPRTT");
  set(zString("Tight").get(), "kRemoteConnectionVNCEncoding");
  set(zString("SSH").get(), "kRemoteConnectionEncryption");
  set(zString("TCP").get(), "kRemoteConnectionTransport");
  set(number(7).get(), "kRemoteConnectionCYPAudioEncodingDelay");
  set(zString("opus").get(), "kRemoteConnectionCYPAudioEncoderName");
  set(zString("opus-dec").get(), "kRemoteConnectionCYPAudioDecoderName");
  set(number(60).get(), "kRemoteConnectionCYPAudioBufferedTime");
  set(number(3).get(), "kRemoteConnectionCYPAudioJitter");
  ZSmartPtr<ZMutableDictionary> display = ZMutableDictionary::create();
  const auto put = [&](ZObject* value, const char* key) { display->setObjectForKey(value, zString(key).get()); };
  put(number(2560).get(), "kRemoteConnectionPhysWidth");
  put(number(1440).get(), "kRemoteConnectionPhysHeight");
  put(number(4).get(), "kRemoteConnectionCYPVideoCaptureDelay");
  put(number(9).get(), "kRemoteConnectionCYPVideoEncodingDelay");
  put(number(16).get(), "kRemoteConnectionCYPVideoBufferDelay");
  put(number(2).get(), "kRemoteConnectionCYPVideoDecodingDelay");
  put(ZNumber::numberWithDouble(0.876).get(), "kRemoteConnectionCYPVideoQuality");
  put(number(2047).get(), "kRemoteConnectionCYPVideoRate");
  put(zString("hevc").get(), "kRemoteConnectionCYPVideoEncoderName");
  put(number(33).get(), "kRemoteConnectionCYPVideoEncoderFrameDelay");
  put(zString("hevc-dec").get(), "kRemoteConnectionCYPVideoDecoderName");
  put(zString("screen").get(), "kRemoteConnectionCYPVideoInName");
  put(zString("q=31").get(), "kRemoteConnectionCYPVideoEncoderDebugInfo");
  set(display.get(), "kRemoteConnectionCYPVideoDisplay0");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Duration: 01:05",
                                               "Resolution: 1440x900",
                                               "Phys resolution: 1920x1080",
                                               "Phys resolution: 2560x1440",
                                               "Capture delay: 4 ms",
                                               "Video enc: 9 ms",
                                               "Buffer delay: 16 ms",
                                               "Decoding time: 2 ms",
                                               "Quality: 0.88",
                                               "Rate: 1 KB/s",
                                               "VE: hevc",
                                               "Frame delay: 33",
                                               "VD: hevc-dec",
                                               "VI: screen",
                                               "DBG: q=31",
                                               "Bytes in/out: 0.5 KB / 3.0 MB",
                                               "Rate in/out: 0 B/s / 0 B/s",
                                               "RTT: 42 ms",
                                               "Codec: Tight",
                                               "Encryption: SSH",
                                               "Transport: TCP",
                                               "AET: 7 ms",
                                               "AEN: opus",
                                               "ADN: opus-dec",
                                               "ABT: 60 ms",
                                               "AJ: 3 ms"}));
}

TEST_F(ConnectionInfoTest, SeveralDisplaysArePrefixedAndTheTenthIsNotShown) {
  m_connection->statistics = ZMutableDictionary::create();
  const auto display = [](long long width) {
    ZSmartPtr<ZMutableDictionary> made = ZMutableDictionary::create();
    made->setObjectForKey(number(width).get(), zString("kRemoteConnectionPhysWidth").get());
    made->setObjectForKey(number(100).get(), zString("kRemoteConnectionPhysHeight").get());
    made->setObjectForKey(zString("vt").get(), zString("kRemoteConnectionCYPVideoDecoderName").get());
    return made;
  };
  set(display(800).get(), "kRemoteConnectionCYPVideoDisplay0");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Duration: 00:00", "Resolution: 1440x900", "Phys resolution: 800x100",
                                               "VD: vt"}));
  set(display(801).get(), "kRemoteConnectionCYPVideoDisplay1");
  set(display(809).get(), "kRemoteConnectionCYPVideoDisplay9");
  EXPECT_EQ(lines(), (std::vector<std::string>{"Duration: 00:00", "Resolution: 1440x900", "D0 Phys resolution: 800x100",
                                               "D0 VD: vt", "D1 Phys resolution: 801x100", "D1 VD: vt"}));
}

TEST_F(ConnectionInfoTest, RatesAreMeasuredBetweenSamples) {
  m_connection->statistics = ZMutableDictionary::create();
  setTotals(0, 0);
  m_info->markActivity();
  m_clock->advance(2);
  setTotals(10240, 2048);
  m_info->updateRates();
  EXPECT_FLOAT_EQ(m_info->rateIn(), 5120);
  EXPECT_FLOAT_EQ(m_info->rateOut(), 1024);
  EXPECT_EQ(lines().back(), "Rate in/out: 5.0 KB/s / 1.0 KB/s");

  // A second sample at the same moment keeps the rates.
  m_info->updateRates();
  EXPECT_FLOAT_EQ(m_info->rateIn(), 5120);
  // After a reconnect the new socket counts from 0 again: what it counted is
  // what moved.
  m_info->markActivity();
  m_clock->advance(1);
  setTotals(300, 100);
  m_info->updateRates();
  EXPECT_FLOAT_EQ(m_info->rateIn(), 300);
  EXPECT_FLOAT_EQ(m_info->rateOut(), 100);
  // A connection that answers nothing keeps the old rates, and the text
  // ends after the resolution.
  m_connection->statistics = nullptr;
  m_clock->advance(1);
  m_info->updateRates();
  EXPECT_FLOAT_EQ(m_info->rateIn(), 300);
  EXPECT_EQ(lines().size(), 2u);
}

TEST(ConnectionInfoLive, ByteTotalsAndRatesMoveWithAnXvncSession) {
  XvncPeer xvnc;
  if (XvncPeer::program().empty()) GTEST_SKIP() << "no Xvnc";
  ASSERT_TRUE(xvnc.start(vnc_test::xvncScreen(640, 480))) << xvnc.output();
  vnc_test::Session session(xvnc.port());
  ZSmartPtr<CYRemoteConnectionInfo> info = CYRemoteConnectionInfo::create(session.connection.get());
  session.start();
  ASSERT_TRUE(session.recorder->waitFor("didValidateFramebuffer"));
  info->markActivity();
  const auto totals = [&] {
    ZSmartPtr<ZDictionary> statistics = session.connection->connectionInfo();
    return std::pair{
        statistics->objectForKeyAs<ZNumber>(zString("kRemoteConnectionTotalBytesIn").get())->unsignedLongLongValue(),
        statistics->objectForKeyAs<ZNumber>(zString("kRemoteConnectionTotalBytesOut").get())->unsignedLongLongValue()};
  };
  const auto before = totals();
  EXPECT_GT(before.first, 0u);
  EXPECT_GT(before.second, 0u);
  // New pictures come in, pointer moves go out.
  ASSERT_FALSE(vnc_test::paintAndReadRoot(xvnc.displayName(), 640, 480).empty());
  for (int move = 0; move < 20; ++move) {
    session.connection->sendPointerEvent(0, 10 + move, 10 + move, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(vnc_test::waitUntil([&] {
    const auto now = totals();
    return now.first > before.first + 1000 && now.second > before.second;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  info->updateRates();
  EXPECT_GT(info->rateOut(), 0);
  EXPECT_GT(info->rateIn(), 0);
  const std::vector<std::string> shown = linesOf(text(info->infoText()));
  EXPECT_EQ(shown[1], "Resolution: 640x480");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Phys resolution: 640x480"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Encryption: None"), shown.end());
  EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                         [&](const std::string& line) { return line.rfind("Bytes in/out: ", 0) == 0; }),
            shown.end());
}

}  // namespace
