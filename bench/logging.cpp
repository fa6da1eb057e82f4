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

// Argument: the level, 3 (dropped) or 2 (written).
void logCall(benchmark::State& state) {
  const auto level = static_cast<int32_t>(state.range(0));
  NullOutput output;
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zLog("GLRenderManager", nullptr, level, "frame %d drawn in %f ms", ++frame, 1.5));
  }
  state.SetLabel(level > kZLogDefaultThreshold ? "dropped" : "written");
}
BENCHMARK(logCall)->Arg(3)->Arg(2);

}  // namespace
