// What a log call costs: a detail record that the threshold drops, against a
// notice that becomes a line. The line goes to /dev/null through the same
// kind of output as the installed one, so the figure holds the formatting and
// the writes but no terminal.

#include <benchmark/benchmark.h>

#include "foundation/ZFileStream.h"
#include "foundation/ZLogger.h"
#include "foundation/ZString.h"

namespace {

// Puts a /dev/null output in the default output's place for one benchmark.
class NullOutput {
 public:
  NullOutput() : m_saved(ZLogger::shared()->defaultOutput()) {
    ZSmartPtr<ZFileOutputStream> stream = ZFileOutputStream::standardOutput();
    stream->openPath(ZString::createWithUTF8String("/dev/null").get());
    ZLogger::shared()->setDefaultOutput(
        ZLoggerOutputStream::create(stream.get(), kZLogDefaultThreshold, ZLoggerOutputStream::Columns{}).get());
  }
  ~NullOutput() { ZLogger::shared()->setDefaultOutput(m_saved.get()); }

 private:
  ZSmartPtr<ZLoggerOutput> m_saved;
};

void droppedDetail(benchmark::State& state) {
  NullOutput output;
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zLog("GLRenderManager", nullptr, 3, "frame %d drawn in %f ms", ++frame, 1.5));
  }
}
BENCHMARK(droppedDetail);

void emittedNotice(benchmark::State& state) {
  NullOutput output;
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zLog("GLRenderManager", nullptr, 2, "frame %d drawn in %f ms", ++frame, 1.5));
  }
}
BENCHMARK(emittedNotice);

}  // namespace
