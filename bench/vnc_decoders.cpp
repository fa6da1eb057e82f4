// The VNC engine's decoders against libvncclient on the same bytes: sessions
// of Xvnc and x11vnc (1280×720, xhelper's workloads, one forced encoding at
// 32 bits per pixel) are recorded once per run, then each repetition replays
// a stream over loopback to the engine and to libvncclient in turn (the order
// alternating), measuring the CPU time of the decoding thread per update.
// The counters give the medians over the repetitions and our share of
// libvncclient's time; the two final frames must be equal, or the benchmark
// fails. Tight runs twice: serially (its CPU against libvncclient's), and
// with its lanes on, where the wall time of each update counts, since the
// work is spread over threads.
//
// Run from a release build, pinned: the decoding thread stays on the first
// CPU it may use, the replayer on the second, e.g.
//   taskset -c 2,3 build/release/bench/bench_vnc_decoders

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/vnc/RFBDecoderTight.h"
#include "tests/rfbrec/LibVNCClientDecoder.h"
#include "tests/rfbrec/PeerRecordings.h"
#include "tests/rfbrec/ReplayDrain.h"
#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRepetitions = 10;

struct StreamPlan {
  const char* name;
  bool x11vnc;
  rfbrec::WorkloadPlan workload;
  std::vector<int32_t> encodings;
};

const std::vector<StreamPlan>& streamPlans() {
  static const std::vector<StreamPlan> plans = {
      {"Raw/desktop", false, {"desktop", 1, 6, 0}, {0}},
      {"RRE/desktop", false, {"desktop", 1, 6, 0}, {2}},
      {"RRE/tiles", false, {"tiles", 2, 20, 0}, {2}},
      {"Hextile/desktop", false, {"desktop", 1, 6, 0}, {5}},
      {"Hextile/tiles", false, {"tiles", 2, 20, 0}, {5}},
      {"Hextile/photo", false, {"photo", 3, 4, 0}, {5}},
      {"CopyRect+Hextile/scroll", false, {"scroll", 4, 60, 0}, {1, 5}},
      {"CoRRE/desktop", true, {"desktop", 1, 4, 1.0}, {4}},
      {"CoRRE/tiles", true, {"tiles", 2, 10, 1.0}, {4}},
      {"ZRLE/desktop", false, {"desktop", 1, 6, 0}, {16}},
      {"ZRLE/tiles", false, {"tiles", 2, 20, 0}, {16}},
      {"ZRLE/photo", false, {"photo", 3, 4, 0}, {16}},
      {"Zlib/desktop", true, {"desktop", 1, 4, 1.0}, {6}},
      {"Zlib/tiles", true, {"tiles", 2, 10, 1.0}, {6}},
      {"Tight/desktop", false, {"desktop", 1, 6, 0}, {7}},
      {"Tight/tiles", false, {"tiles", 2, 20, 0}, {7}},
      {"Tight/photo", false, {"photo", 3, 4, 0}, {7}},
      {"Tight+JPEG/photo", false, {"photo", 3, 4, 0}, {7, -28}},
      {"Tight+JPEG/video", false, {"video", 5, 30, 0}, {7, -28}},
  };
  return plans;
}

// The CPUs this process may use.
std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

void pinThisThread(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// The server of the kind, started when first needed and kept for the run;
// null when it cannot be had.
const rfbrec::RecordingPeer* server(rfbrec::RecordingPeer::Kind kind, std::string* error) {
  static std::map<rfbrec::RecordingPeer::Kind, std::unique_ptr<rfbrec::RecordingPeer>> servers;
  std::unique_ptr<rfbrec::RecordingPeer>& peer = servers[kind];
  if (!peer) {
    peer = std::make_unique<rfbrec::RecordingPeer>();
    if (!peer->start(kind, kWidth, kHeight, error)) peer.reset();
  }
  return peer.get();
}

// The recording of the plan, made on first use; null (with the reason) when
// its server could not be had.
const rfbrec::Recording* recordingFor(const StreamPlan& plan, std::string* error) {
  static std::map<std::string, std::unique_ptr<rfbrec::Recording>> recordings;
  static std::map<std::string, std::string> errors;
  auto found = recordings.find(plan.name);
  if (found != recordings.end()) {
    *error = errors[plan.name];
    return found->second.get();
  }
  auto recording = std::make_unique<rfbrec::Recording>();
  const rfbrec::RecordingPeer* peer =
      server(plan.x11vnc ? rfbrec::RecordingPeer::Kind::kX11vnc : rfbrec::RecordingPeer::Kind::kXvnc, error);
  const bool recorded = peer && peer->record(plan.workload, plan.encodings, recording.get(), error);
  if (!recorded && error->empty()) *error = "no server to record from";
  if (!recorded) recording.reset();
  if (recording)
    std::fprintf(stderr, "%s: %zu updates, %zu bytes, sha256 %s\n", plan.name, recording->updates.size(),
                 recording->totalBytes(), recording->digest().c_str());
  errors[plan.name] = *error;
  return (recordings[plan.name] = std::move(recording)).get();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// lanes: the Tight decoder's JPEG lanes (0: serial), or -1 for its default;
// then the decoding thread and its lanes may use every CPU but the
// replayer's.
void decodeStream(benchmark::State& state, const StreamPlan* plan, int lanes) {
  RFBDecoderTight::setDefaultJpegLanes(lanes);
  std::string error;
  const rfbrec::Recording* recording = recordingFor(*plan, &error);
  if (!recording) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Read once: pinning this thread narrows what a later look would see.
  static const std::vector<int> cpus = allowedCpus();
  if (!cpus.empty()) {
    // Threads inherit the CPUs of the thread that starts them.
    std::vector<int> decoding = {cpus[0]};
    if (lanes != 0) decoding.insert(decoding.end(), cpus.begin() + std::min<size_t>(2, cpus.size()), cpus.end());
    pinThisThread(decoding);
  }
  const double updates = static_cast<double>(recording->updates.size());
  std::vector<double> ours, theirs, floor, oursWall, theirsWall, busiestStream, oursLater, theirsLater;
  int repetition = 0;
  for (auto _ : state) {
    rfbrec::ReplayServer replay(*recording);
    if (cpus.size() > 1) replay.setCpu(cpus[1]);
    if (!replay.start(3)) {
      state.SkipWithError("the replayer could not listen");
      return;
    }
    CYVNCDecodeSession engine;
    rfbrec::DecodedSession reference;
    // Alternate which decoder goes first, so that neither always meets a
    // warm or a cold cache.
    auto runOurs = [&] {
      return engine.open("127.0.0.1", replay.port(), recording->encodings) == 0 && engine.run(true) == 0;
    };
    auto runTheirs = [&] { return rfbrec::decodeWithLibVNCClient(replay.port(), recording->encodings, &reference); };
    const double busiestBefore = RFBDecoderTight::busiestStreamSeconds();
    const bool decoded = repetition++ % 2 == 0 ? runOurs() && runTheirs() : runTheirs() && runOurs();
    std::vector<double> drained;
    std::string drainError;
    const bool drainedAll = decoded && rfbrec::drainReplay(replay.port(), *recording, &drained, &drainError);
    replay.join();
    if (!decoded || !drainedAll) {
      state.SkipWithError(("a decoder failed: " + engine.error() + reference.error + drainError).c_str());
      return;
    }
    int64_t width = 0, height = 0;
    if (engine.frame(&width, &height) != reference.frame || engine.updates() != reference.updates) {
      state.SkipWithError("the engine's frame differs from libvncclient's");
      return;
    }
    // The first update also pays for first touching the new frame buffer's
    // pages; the later ones show the decoding alone.
    if (updates > 1) {
      oursLater.push_back((sum(engine.updateCpuSeconds()) - engine.updateCpuSeconds().front()) / (updates - 1));
      theirsLater.push_back((sum(reference.updateCpuSeconds) - reference.updateCpuSeconds.front()) / (updates - 1));
    }
    ours.push_back(sum(engine.updateCpuSeconds()) / updates);
    theirs.push_back(sum(reference.updateCpuSeconds) / updates);
    floor.push_back(sum(drained) / updates);
    oursWall.push_back(sum(engine.updateWallSeconds()) / updates);
    theirsWall.push_back(sum(reference.updateWallSeconds) / updates);
    busiestStream.push_back((RFBDecoderTight::busiestStreamSeconds() - busiestBefore) / updates);
    state.SetIterationTime(ours.back() * updates);
  }
  const double oursMedian = median(ours), theirsMedian = median(theirs);
  state.counters["ours_us_per_update"] = oursMedian * 1e6;
  state.counters["libvncclient_us_per_update"] = theirsMedian * 1e6;
  state.counters["ratio"] = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
  // What only receiving the bytes costs, as a share of libvncclient's time:
  // no decoder's ratio can fall below it.
  state.counters["receive_only_us_per_update"] = median(floor) * 1e6;
  state.counters["receive_only_ratio"] = theirsMedian > 0 ? median(floor) / theirsMedian : 0;
  const double oursWallMedian = median(oursWall), theirsWallMedian = median(theirsWall);
  state.counters["wall_ratio"] = theirsWallMedian > 0 ? oursWallMedian / theirsWallMedian : 0;
  if (plan->encodings[0] == 7) {
    // A floor of Tight's wall time: each zlib stream inflates its
    // rectangles one after another, so the busiest stream's inflating alone
    // (as a share of libvncclient's wall time) is as low as wall_ratio can go.
    state.counters["busiest_stream_inflate_us_per_update"] = median(busiestStream) * 1e6;
    state.counters["busiest_stream_wall_ratio"] = theirsWallMedian > 0 ? median(busiestStream) / theirsWallMedian : 0;
  }
  const double theirsLaterMedian = median(theirsLater);
  state.counters["after_first_ratio"] = theirsLaterMedian > 0 ? median(oursLater) / theirsLaterMedian : 0;
  state.counters["updates"] = updates;
  state.counters["MB"] = static_cast<double>(recording->totalBytes()) / 1e6;
}

const bool kRegistered = [] {
  for (const StreamPlan& plan : streamPlans()) {
    const bool tight = plan.encodings[0] == 7;
    for (int lanes : tight ? std::vector<int>{0, -1} : std::vector<int>{0}) {
      const std::string name =
          std::string("VNCDecode/") + plan.name + (tight ? (lanes == 0 ? "/serial" : "/lanes") : "");
      benchmark::RegisterBenchmark(name.c_str(), decodeStream, &plan, lanes)
          ->Iterations(kRepetitions)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
