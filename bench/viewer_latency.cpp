// Input to wire: a tap on the viewer's desktop and a key of its panel,
// through the headless host's driver, until the RFB message the session
// writes for it reaches a loopback server (the press's PointerEvent with
// mask 1, the key's KeyEvent down). The floor is the same message written
// by a bare socket to the same kind of reader, timed in the same run, one
// floor sample after each viewer sample. Reports the medians and the 90th
// percentiles in microseconds and the ratio of the medians.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/shell/CYServerConnection.h"
#include "app/viewer/CYViewer.h"
#include "bench/RFBSink.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/UIDriver.h"
#include "tests/support/ViewerFlow.h"

namespace {

constexpr int kSamples = 300;
constexpr uint32_t kEscapeKeysym = 0xFF1B;

double micros(RFBSink::Clock::duration duration) { return std::chrono::duration<double, std::micro>(duration).count(); }

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * double(values.size() - 1))];
}

// A bare client socket on a sink that only reads.
class RawWriter {
 public:
  RawWriter() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_sink.port());
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~RawWriter() { ::close(m_socket); }
  RawWriter(const RawWriter&) = delete;
  RawWriter& operator=(const RawWriter&) = delete;

  bool connected() const { return m_connected; }
  // Writes the message and waits for the sink to have read it: the time.
  double sample(const uint8_t* message, size_t size, uint8_t type) {
    const auto start = RFBSink::Clock::now();
    if (::send(m_socket, message, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) return -1;
    const auto event = m_sink.next([type](const RFBSink::Event& e) { return e.type == type; });
    return event ? micros(event->arrived - start) : -1;
  }

 private:
  RFBSink m_sink{false};
  int m_socket = -1;
  bool m_connected = false;
};

// A VNC session on the sink with the viewer on the driver's screen.
class Session {
 public:
  Session() : m_driver(host()) {
    const ZSmartPtr<CYAppSettings> settings = CYAppSettings::appSettings();
    settings->setIsAutoreconnect(false);
    settings->setIsLockScreenByDefault(false);
    settings->setIsTouchpadMode(false);
    m_delegate = zNew<ViewerFlowDelegate>();
    m_delegate->onScreen = [this](CYViewer* viewer) { m_driver.show(viewer); };
    const ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(), zString("sink").get(),
                                          zString("127.0.0.1").get(), nullptr);
    record->setPort(m_sink.port());
    m_server = CYServerConnection::create(record.get(), 0, nullptr);
    m_server->setDelegate(m_delegate.get());
    m_server->establish();
    m_running = m_driver.runUntil([&] { return m_delegate->last == CYServerConnection::kStateRunning; }, 30, 30);
  }
  ~Session() {
    if (m_server) m_server->drop();
    if (m_delegate->viewer) m_delegate->viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_driver.pump();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool running() const { return m_running; }
  std::string failure() { return m_sink.failure(); }

  // A finger down on the desktop and, a frame later, up: the time from the
  // lift, which makes the tap a click, to the press on the wire.
  double tapSample() {
    const ZRect area = m_delegate->viewer->activeArea();
    const ZPoint point{area.x + area.width / 2, area.y + area.height / 2};
    const int64_t id = m_nextTouch++;
    m_driver.touch(id, kUITouchPhaseBegan, point);
    m_driver.advance(UIDriver::kFrame);
    m_sink.clear();
    const auto start = RFBSink::Clock::now();
    m_driver.touch(id, kUITouchPhaseEnded, point);
    const auto press = m_sink.next([](const RFBSink::Event& e) { return e.type == 5 && (e.value & 1) != 0; });
    // Apart from the next tap: no double click, and the click's picture gone.
    m_driver.advance(0.5);
    return press ? micros(press->arrived - start) : -1;
  }

  // A tap on the panel's Escape button, as the toolkit delivers one to a
  // control: the time from the lift to the key down on the wire.
  double keySample() {
    CYViewerPanel* panel = m_delegate->viewer->bottomPanel();
    CYViewerPanelButton* button = panel->buttonWithTag(zString("escape").get());
    const ZRect frame = button->frame();
    const ZPoint middle{frame.width / 2, frame.height / 2};
    if (!button->touchBegan(middle)) return -1;
    m_driver.advance(UIDriver::kFrame);
    m_sink.clear();
    const auto start = RFBSink::Clock::now();
    button->touchEnded(middle);
    const auto down = m_sink.next([](const RFBSink::Event& e) { return e.type == 4 && e.down; });
    m_driver.advance(0.1);
    return down && down->value == kEscapeKeysym ? micros(down->arrived - start) : -1;
  }

 private:
  // A small phone screen keeps the software-drawn frames between samples
  // short; at 414 points the panel shows its Escape button.
  static UIHostSettings host() {
    UIHostSettings settings = UIHostSettings::phone();
    settings.screenBounds = {0, 0, 414, 480};
    settings.screenScale = 1;
    return settings;
  }

  RFBSink m_sink{true};
  UIDriver m_driver;
  ZSmartPtr<ViewerFlowDelegate> m_delegate;
  ZSmartPtr<CYServerConnection> m_server;
  bool m_running = false;
  int64_t m_nextTouch = 1;
};

template <class Sample>
void measure(benchmark::State& state, Session& session, RawWriter& raw, Sample sample, const uint8_t* message,
             size_t size, uint8_t type, const char* name) {
  std::vector<double> viewer;
  std::vector<double> floor;
  for (int i = 0; i < kSamples; ++i) {
    const double v = sample();
    const double f = raw.sample(message, size, type);
    if (v < 0 || f < 0) {
      state.SkipWithError((std::string(name) + ": a message did not arrive " + session.failure()).c_str());
      return;
    }
    viewer.push_back(v);
    floor.push_back(f);
  }
  const std::string prefix(name);
  state.counters[prefix + "_median_us"] = percentile(viewer, 0.5);
  state.counters[prefix + "_p90_us"] = percentile(viewer, 0.9);
  state.counters[prefix + "_floor_median_us"] = percentile(floor, 0.5);
  state.counters[prefix + "_floor_p90_us"] = percentile(floor, 0.9);
  state.counters[prefix + "_ratio"] = percentile(viewer, 0.5) / percentile(floor, 0.5);
}

void viewerInputToWire(benchmark::State& state) {
  Session session;
  RawWriter raw;
  if (!session.running() || !raw.connected()) {
    state.SkipWithError(("no session on the sink " + session.failure()).c_str());
    return;
  }
  // The same messages as the viewer's: a press at the desktop's middle, an
  // Escape down.
  const uint8_t press[] = {5, 1, 0, 32, 0, 32};
  const uint8_t key[] = {4, 1, 0, 0, 0, 0, 0xFF, 0x1B};
  for (auto _ : state) {
    measure(
        state, session, raw, [&] { return session.tapSample(); }, press, sizeof(press), 5, "tap");
    measure(
        state, session, raw, [&] { return session.keySample(); }, key, sizeof(key), 4, "key");
  }
}
BENCHMARK(viewerInputToWire)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
