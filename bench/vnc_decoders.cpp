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
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <zlib.h>
// After <cstdio>, which it needs for FILE.
#include <jpeglib.h>

#include "app/vnc/RFBDecoderTight.h"
#include "network/ZFastInflate.h"
#include "network/ZZLibHelper.h"
#include "tests/rfbrec/LibVNCClientDecoder.h"
#include "tests/rfbrec/PeerRecordings.h"
#include "tests/rfbrec/ReplayDrain.h"
#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRepetitions = 10;

struct StreamCase {
  const char* name;
  bool x11vnc;
  rfbrec::WorkloadScript workload;
  std::vector<int32_t> encodings;
  // A recording kept in bench/recordings, replayed instead of recording one
  // when it is there (and saved there when CALYRA_BENCH_SAVE is set): for
  // workloads whose server sends different bytes each time, so that every
  // run measures the same bytes.
  const char* file = nullptr;
};

const std::vector<StreamCase>& streamCases() {
  static const std::vector<StreamCase> cases = {
      {"Raw/desktop", false, {"desktop", 1, 6, 0}, {0}},
      {"RRE/desktop", false, {"desktop", 1, 6, 0}, {2}},
      {"RRE/tiles", false, {"tiles", 2, 20, 0}, {2}},
      {"Hextile/desktop", false, {"desktop", 1, 6, 0}, {5}},
      {"Hextile/tiles", false, {"tiles", 2, 20, 0}, {5}},
      {"Hextile/photo", false, {"photo", 3, 4, 0}, {5}},
      {"CopyRect+Hextile/scroll", false, {"scroll", 4, 60, 0}, {1, 5}},
      {"Hextile/xterm", false, {"xterm", 6, 12, 0.3}, {5}, "hextile-xterm.rfbrec"},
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
  return cases;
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

// The recording of the stream, made on first use; null (with the reason) when
// its server could not be had.
const rfbrec::Recording* recordingFor(const StreamCase& stream, std::string* error) {
  static std::map<std::string, std::unique_ptr<rfbrec::Recording>> recordings;
  static std::map<std::string, std::string> errors;
  auto found = recordings.find(stream.name);
  if (found != recordings.end()) {
    *error = errors[stream.name];
    return found->second.get();
  }
  auto recording = std::make_unique<rfbrec::Recording>();
  const std::string kept = stream.file ? std::string(CALYRA_BENCH_RECORDINGS "/") + stream.file : "";
  if (!kept.empty() && !std::getenv("CALYRA_BENCH_SAVE") && recording->load(kept)) {
    std::fprintf(stderr, "%s: %zu updates, %zu bytes, sha256 %s (kept)\n", stream.name, recording->updates.size(),
                 recording->totalBytes(), recording->digest().c_str());
    return (recordings[stream.name] = std::move(recording)).get();
  }
  const rfbrec::RecordingPeer* peer =
      server(stream.x11vnc ? rfbrec::RecordingPeer::Kind::kX11vnc : rfbrec::RecordingPeer::Kind::kXvnc, error);
  const bool recorded = peer && peer->record(stream.workload, stream.encodings, recording.get(), error);
  if (!recorded && error->empty()) *error = "no server to record from";
  if (!recorded) recording.reset();
  if (recording && !kept.empty() && std::getenv("CALYRA_BENCH_SAVE") && !recording->save(kept))
    std::fprintf(stderr, "%s: could not save %s\n", stream.name, kept.c_str());
  if (recording)
    std::fprintf(stderr, "%s: %zu updates, %zu bytes, sha256 %s\n", stream.name, recording->updates.size(),
                 recording->totalBytes(), recording->digest().c_str());
  errors[stream.name] = *error;
  return (recordings[stream.name] = std::move(recording)).get();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double sum(const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); }

// The zlib data of one Tight rectangle: its stream, the streams reset before
// it, and how many bytes it inflates to.
struct InflateWork {
  size_t update = 0;
  int stream = 0;
  uint8_t resets = 0;
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t inflated = 0;
};

// The JPEG data of one Tight rectangle.
struct JpegWork {
  const uint8_t* data = nullptr;
  size_t length = 0;
};

uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

// The zlib data of every Tight rectangle of a 32-bit, depth-24 recording,
// and its JPEG data; false when it holds anything else than Tight and
// LastRect rectangles.
bool tightInflateWork(const rfbrec::Recording& recording, std::vector<InflateWork>* work,
                      std::vector<JpegWork>* jpegs) {
  if (recording.pixelFormat[0] != 32 || recording.pixelFormat[1] != 24) return false;
  constexpr int64_t kTPixel = 3;
  for (size_t index = 0; index < recording.updates.size(); ++index) {
    const rfbrec::Bytes& update = recording.updates[index];
    const uint8_t* b = update.data();
    const size_t size = update.size();
    if (size < 4) return false;
    const uint32_t count = be16(b + 2);
    size_t p = 4;
    const auto compactLength = [&](size_t* length) {
      *length = 0;
      for (int i = 0; i < 3; ++i) {
        if (p >= size) return false;
        const uint8_t byte = b[p++];
        *length |= size_t{static_cast<uint8_t>(byte & (i < 2 ? 0x7F : 0xFF))} << (7 * i);
        if (i < 2 && !(byte & 0x80)) break;
      }
      return true;
    };
    for (uint32_t r = 0; r < count; ++r) {
      if (p + 13 > size) return false;
      const int64_t w = be16(b + p + 4), h = be16(b + p + 6);
      const auto encoding = static_cast<int32_t>(uint32_t{b[p + 8]} << 24 | uint32_t{b[p + 9]} << 16 |
                                                 uint32_t{b[p + 10]} << 8 | b[p + 11]);
      p += 12;
      if (encoding == -224) break;
      if (encoding != 7) return false;
      const uint8_t control = b[p++];
      const int kind = control >> 4;
      InflateWork item;
      item.update = index;
      item.resets = control & 0x0F;
      size_t length = 0;
      if (kind == 8 || kind == 9) {
        if (kind == 9) {
          if (!compactLength(&length) || p + length > size) return false;
          jpegs->push_back({b + p, length});
        } else {
          length = kTPixel;
        }
        p += length;
        if (item.resets) work->push_back(item);
        continue;
      }
      if (kind > 9) return false;
      int filter = 0;
      if (control & 0x40) {
        if (p >= size) return false;
        filter = b[p++];
      }
      int64_t rowBytes = w * kTPixel;
      if (filter == 1) {
        if (p >= size) return false;
        const int64_t colours = b[p++] + 1;
        p += static_cast<size_t>(colours * kTPixel);
        rowBytes = colours == 2 ? (w + 7) / 8 : w;
      }
      const auto raw = static_cast<size_t>(rowBytes * h);
      if (raw < RFBDecoderTight::kMinimumToCompress) {
        p += raw;
        if (item.resets) work->push_back(item);
        continue;
      }
      if (!compactLength(&length) || p + length > size) return false;
      item.stream = kind & 3;
      item.data = b + p;
      item.length = length;
      item.inflated = raw;
      work->push_back(item);
      p += length;
    }
  }
  return true;
}

// The CPU seconds of inflating the work alone, as the decoder's streams do
// (no check value summed): the share of a Tight decode no client avoids. And
// of them, each update's busiest stream's, summed: a stream inflates its
// rectangles one after another, and an update ends before the next is asked
// for, so no spreading of the work over threads goes below that.
struct InflateFloor {
  double all = 0;
  double busiestStream = 0;
};

InflateFloor inflateOnlySeconds(const std::vector<InflateWork>& work) {
  double perStream[RFBDecoderTight::kStreamCount] = {};
  InflateFloor floor;
  size_t update = 0;
  const auto endUpdate = [&] {
    floor.busiestStream += *std::max_element(std::begin(perStream), std::end(perStream));
    std::fill(std::begin(perStream), std::end(perStream), 0.0);
  };
  z_stream streams[RFBDecoderTight::kStreamCount] = {};
  bool started[RFBDecoderTight::kStreamCount] = {};
  std::vector<uint8_t> out;
  const double start = rfbrec::threadCpuSeconds();
  for (const InflateWork& item : work) {
    if (item.update != update) {
      endUpdate();
      update = item.update;
    }
    for (int i = 0; i < RFBDecoderTight::kStreamCount; ++i) {
      if ((item.resets & (1u << i)) && started[i]) {
        inflateEnd(&streams[i]);
        started[i] = false;
      }
    }
    if (!item.data) continue;
    z_stream& stream = streams[item.stream];
    if (!started[item.stream]) {
      stream = z_stream{};
      inflateInit(&stream);
      inflateValidate(&stream, 0);
      started[item.stream] = true;
    }
    if (out.size() < item.inflated) out.resize(item.inflated);
    stream.next_in = const_cast<Bytef*>(item.data);
    stream.avail_in = static_cast<uInt>(item.length);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(item.inflated);
    const double before = rfbrec::threadCpuSeconds();
    inflate(&stream, Z_SYNC_FLUSH);
    perStream[item.stream] += rfbrec::threadCpuSeconds() - before;
  }
  floor.all = rfbrec::threadCpuSeconds() - start;
  endUpdate();
  for (int i = 0; i < RFBDecoderTight::kStreamCount; ++i) {
    if (started[i]) inflateEnd(&streams[i]);
  }
  return floor;
}

// The CPU seconds of inflating the work through the zlib helper as the
// decoders' streams do, with ISA-L or with zlib alone: the inflate's own
// share, engine against engine on the same bytes. Null when ISA-L is wanted
// but not available.
double helperInflateSeconds(const std::vector<InflateWork>& work, bool fast) {
  ZFastInflate::setEnabled(fast);
  ZSmartPtr<ZZLibHelper> streams[RFBDecoderTight::kStreamCount];
  for (ZSmartPtr<ZZLibHelper>& stream : streams) stream = ZZLibHelper::create(false);
  ZFastInflate::setEnabled(true);
  std::vector<uint8_t> out;
  const double start = rfbrec::threadCpuSeconds();
  for (const InflateWork& item : work) {
    for (int i = 0; i < RFBDecoderTight::kStreamCount; ++i) {
      if (item.resets & (1u << i)) streams[i]->resetInflate();
    }
    if (!item.data) continue;
    if (out.size() < item.inflated) out.resize(item.inflated);
    const uint8_t* input = item.data;
    auto left = static_cast<uint32_t>(item.length);
    uint8_t* to = out.data();
    auto space = static_cast<uint32_t>(item.inflated);
    streams[item.stream]->decompressBufferPart(&input, &left, &to, &space, true, kZLibFormatZLib);
  }
  return rfbrec::threadCpuSeconds() - start;
}

// The CPU seconds of decoding the JPEG images alone with libjpeg as a plain
// caller does (one decompressor kept, its defaults, every row blue first into
// one buffer in one call): what the images cost with no Tight work around
// them. A decoder that hands libjpeg fewer rows a call can come in below it.
double jpegOnlySeconds(const std::vector<JpegWork>& work) {
  struct Errors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
  };
  jpeg_decompress_struct info{};
  Errors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = [](j_common_ptr failing) {
    std::longjmp(reinterpret_cast<Errors*>(failing->err)->jump, 1);
  };
  jpeg_create_decompress(&info);
  std::vector<uint8_t> pixels;
  std::vector<JSAMPROW> rows;
  const double start = rfbrec::threadCpuSeconds();
  for (const JpegWork& item : work) {
    // The recorded images are the server's own: one that fails is left.
    if (setjmp(errors.jump)) {
      jpeg_abort_decompress(&info);
      continue;
    }
    jpeg_mem_src(&info, item.data, static_cast<unsigned long>(item.length));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t{info.output_width} * 4;
    if (pixels.size() < rowBytes * info.output_height) pixels.resize(rowBytes * info.output_height);
    if (rows.size() < info.output_height) rows.resize(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y) rows[y] = pixels.data() + y * rowBytes;
    while (info.output_scanline < info.output_height)
      jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
  }
  const double seconds = rfbrec::threadCpuSeconds() - start;
  jpeg_destroy_decompress(&info);
  return seconds;
}

// lanes: the Tight decoder's JPEG lanes (0: serial), or -1 for its default;
// then the decoding thread and its lanes may use every CPU but the
// replayer's.
void decodeStream(benchmark::State& state, const StreamCase* stream, int lanes) {
  RFBDecoderTight::setDefaultJpegLanes(lanes);
  std::string error;
  const rfbrec::Recording* recording = recordingFor(*stream, &error);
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
  std::vector<double> ours, theirs, floor, oursWall, theirsWall, busiestStream, oursLater, theirsLater, inflateOnly;
  std::vector<double> jpegOnly, helperZLib, helperISAL;
  std::vector<InflateWork> work;
  std::vector<JpegWork> jpegs;
  const bool walked = stream->encodings[0] == 7 && tightInflateWork(*recording, &work, &jpegs);
  const bool inflates = walked && std::any_of(work.begin(), work.end(), [](const InflateWork& w) { return w.data; });
  const bool decodesJpeg = walked && !jpegs.empty();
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
    if (inflates) {
      const InflateFloor inflateFloor = inflateOnlySeconds(work);
      inflateOnly.push_back(inflateFloor.all / updates);
      busiestStream.push_back(inflateFloor.busiestStream / updates);
      helperZLib.push_back(helperInflateSeconds(work, false) / updates);
      if (ZFastInflate::available()) helperISAL.push_back(helperInflateSeconds(work, true) / updates);
    }
    if (decodesJpeg) jpegOnly.push_back(jpegOnlySeconds(jpegs) / updates);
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
  if (inflates) {
    // Inflating the zlib data alone, serially on the decoding thread: no
    // client's Tight decode of a lossless stream falls below it.
    state.counters["inflate_only_us_per_update"] = median(inflateOnly) * 1e6;
    state.counters["inflate_only_ratio"] = theirsMedian > 0 ? median(inflateOnly) / theirsMedian : 0;
    // The same bytes through the helper, with ISA-L against zlib alone.
    state.counters["helper_zlib_inflate_us_per_update"] = median(helperZLib) * 1e6;
    if (!helperISAL.empty()) {
      state.counters["helper_isal_inflate_us_per_update"] = median(helperISAL) * 1e6;
      state.counters["isal_to_zlib_inflate_ratio"] = median(helperISAL) / median(helperZLib);
    }
  }
  if (decodesJpeg) {
    // Decoding the JPEG images alone, serially: the share of a Tight+JPEG
    // decode that is libjpeg's own.
    state.counters["jpeg_only_us_per_update"] = median(jpegOnly) * 1e6;
    state.counters["jpeg_only_ratio"] = theirsMedian > 0 ? median(jpegOnly) / theirsMedian : 0;
  }
  const double oursWallMedian = median(oursWall), theirsWallMedian = median(theirsWall);
  // Wall time next to CPU for every encoding: where the work is spread over
  // threads (Tight's lanes), wall time is what the user waits.
  state.counters["ours_wall_us_per_update"] = oursWallMedian * 1e6;
  state.counters["libvncclient_wall_us_per_update"] = theirsWallMedian * 1e6;
  state.counters["wall_ratio"] = theirsWallMedian > 0 ? oursWallMedian / theirsWallMedian : 0;
  if (inflates) {
    // A floor of Tight's wall time: the busiest stream's inflating alone, as
    // a share of libvncclient's wall time, is as low as wall_ratio can go.
    state.counters["busiest_stream_inflate_us_per_update"] = median(busiestStream) * 1e6;
    state.counters["busiest_stream_wall_ratio"] = theirsWallMedian > 0 ? median(busiestStream) / theirsWallMedian : 0;
  }
  const double theirsLaterMedian = median(theirsLater);
  state.counters["after_first_ratio"] = theirsLaterMedian > 0 ? median(oursLater) / theirsLaterMedian : 0;
  state.counters["updates"] = updates;
  state.counters["MB"] = static_cast<double>(recording->totalBytes()) / 1e6;
}

const bool kRegistered = [] {
  for (const StreamCase& stream : streamCases()) {
    const bool tight = stream.encodings[0] == 7;
    for (int lanes : tight ? std::vector<int>{0, -1} : std::vector<int>{0}) {
      const std::string name =
          std::string("VNCDecode/") + stream.name + (tight ? (lanes == 0 ? "/serial" : "/lanes") : "");
      benchmark::RegisterBenchmark(name.c_str(), decodeStream, &stream, lanes)
          ->Iterations(kRepetitions)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
