#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamTestSupport.h"
#include "foundation/ZInputStreamAsyncReader.h"

namespace {

// Collects the results its completion is called with.
class Recorder : public ZObject {
 public:
  static constexpr char kClassName[] = "Recorder";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<Recorder, ZObject>(this, name); }

  void done(int32_t result) { results.push_back(result); }
  ZSmartPtr<ZInputStreamReadCompletion> completion() {
    return ZInputStreamReadCompletion::create(this, &Recorder::done);
  }

  std::vector<int32_t> results;
};

// A source watched by descriptor, standing in for a socket's.
class DescriptorSource : public ZObject, public MRunLoopSourceNative {
 public:
  static constexpr char kClassName[] = "DescriptorSource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<DescriptorSource, ZObject, MRunLoopSourceNative>(this, name);
  }
  int32_t nativeDescriptor() override { return 7; }
};

class ZInputStreamAsyncReaderTest : public ::testing::Test {
 protected:
  ZSmartPtr<ScriptedRunLoop> loop = ScriptedRunLoop::create();
  ZSmartPtr<ZInputStreamAsyncReader> reader = ZInputStreamAsyncReader::create();
  ZSmartPtr<Recorder> recorder = zNew<Recorder>();
  char buffer[16] = {};
  uint64_t count = 99;

  int32_t start(ScriptedInputStream* stream, uint64_t size = sizeof buffer) {
    return reader->start(stream, loop.get(), buffer, size, &count, recorder->completion().get());
  }
  std::string bytesRead() const { return std::string(buffer, count); }
};

TEST_F(ZInputStreamAsyncReaderTest, BufferedDataIsReadThroughAPostedCall) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  EXPECT_EQ(start(stream.get()), 0);
  // Nothing is read on the caller's thread.
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_EQ(loop->queuedCalls(), 1u);
  loop->turn();
  EXPECT_EQ(recorder->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "abc");
  EXPECT_EQ(loop->addSourceCalls(), 0);
}

TEST_F(ZInputStreamAsyncReaderTest, StopBeforeThePostedReadPreventsTheCompletion) {
  auto stream = ScriptedInputStream::create({{0, "abc"}});
  start(stream.get());
  reader->stop();
  EXPECT_EQ(loop->queuedCalls(), 0u);
  loop->turns(2);
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_EQ(stream->readCalls(), 0);
}

TEST_F(ZInputStreamAsyncReaderTest, WaitsOnThePolledStreamUntilBytesArrive) {
  auto stream = ScriptedInputStream::create();
  start(stream.get(), 4);
  const auto registrations = loop->registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].source.get(), static_cast<MRunLoopSource*>(stream.get()));
  EXPECT_EQ(registrations[0].mode, kZRunLoopModeRead);
  EXPECT_EQ(registrations[0].name, "ScriptedInputStream");

  loop->turns(3);
  EXPECT_TRUE(recorder->results.empty());
  stream->arrive({0, "abcdefgh"});
  loop->turn();
  EXPECT_EQ(recorder->results, std::vector<int32_t>{0});
  // At most the size asked for, in one read.
  EXPECT_EQ(bytesRead(), "abcd");
  EXPECT_EQ(loop->sourceCount(), 0);
  loop->turns(2);
  EXPECT_EQ(recorder->results.size(), 1u);
}

TEST_F(ZInputStreamAsyncReaderTest, SourceEventsEndTheRead) {
  struct Case {
    const char* name;
    int32_t events;
    int32_t result;
    int readCalls;
  };
  const Case cases[] = {
      // An error ends the read without touching the stream.
      {"error", kZRunLoopEventError, -1, 0},
      {"error and end", kZRunLoopEventError | kZRunLoopEventEndOfStream, -1, 0},
      // The end is confirmed by a read that finds nothing.
      {"end of stream", kZRunLoopEventEndOfStream, -103, 1},
      {"readable and end", kZRunLoopEventReadable | kZRunLoopEventEndOfStream, -103, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->results.clear();
    auto stream = ScriptedInputStream::create();
    start(stream.get());
    loop->deliver(stream.get(), c.events);
    EXPECT_EQ(recorder->results, std::vector<int32_t>{c.result});
    EXPECT_EQ(stream->readCalls(), c.readCalls);
    EXPECT_EQ(loop->sourceCount(), 0);
  }
}

TEST_F(ZInputStreamAsyncReaderTest, BytesBeforeAReportedEndAreDeliveredFirst) {
  // A descriptor source reports the peer's close together with its last bytes.
  auto stream = ScriptedInputStream::create();
  auto source = zNew<DescriptorSource>();
  stream->setRunLoopSource(source.get());
  start(stream.get());
  stream->arrive({0, "last"});
  stream->arrive({-103, ""});
  loop->deliver(source.get(), kZRunLoopEventReadable | kZRunLoopEventEndOfStream);
  EXPECT_EQ(recorder->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "last");

  start(stream.get());
  loop->turn();
  EXPECT_EQ(recorder->results, (std::vector<int32_t>{0, -103}));
}

TEST_F(ZInputStreamAsyncReaderTest, ResultsOfTheReadAreHandedOn) {
  struct Case {
    const char* name;
    ScriptedRead arrival;
    int32_t result;
    int readCalls;
  };
  const Case cases[] = {
      // A stream at its end polls as end of stream; the read confirms it.
      {"end", {-103, ""}, -103, 1},
      {"failure", {-106, ""}, -106, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->results.clear();
    auto stream = ScriptedInputStream::create();
    start(stream.get());
    stream->arrive(c.arrival);
    loop->turn();
    EXPECT_EQ(recorder->results, std::vector<int32_t>{c.result});
    EXPECT_EQ(stream->readCalls(), c.readCalls);
    EXPECT_EQ(loop->sourceCount(), 0);
  }
}

TEST_F(ZInputStreamAsyncReaderTest, AStreamsOwnSourceIsRegistered) {
  auto stream = ScriptedInputStream::create();
  auto source = zNew<DescriptorSource>();
  stream->setRunLoopSource(source.get());
  start(stream.get());
  const auto registrations = loop->registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_EQ(registrations[0].source.get(), static_cast<MRunLoopSource*>(source.get()));

  stream->arrive({0, "xy"});
  loop->deliver(source.get(), kZRunLoopEventReadable);
  EXPECT_EQ(recorder->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "xy");
  EXPECT_EQ(loop->sourceCount(), 0);
}

TEST_F(ZInputStreamAsyncReaderTest, ARefusedSourceEndsTheReadOnTheLoop) {
  loop->refuseSources(-5);
  auto stream = ScriptedInputStream::create();
  EXPECT_EQ(start(stream.get()), 0);
  EXPECT_TRUE(recorder->results.empty());
  loop->turn();
  EXPECT_EQ(recorder->results, std::vector<int32_t>{-5});
}

TEST_F(ZInputStreamAsyncReaderTest, StopWhileWaitingRemovesTheSource) {
  auto stream = ScriptedInputStream::create();
  start(stream.get());
  EXPECT_EQ(loop->sourceCount(), 1);
  reader->stop();
  EXPECT_EQ(loop->sourceCount(), 0);
  stream->arrive({0, "late"});
  loop->turns(2);
  EXPECT_TRUE(recorder->results.empty());
}

TEST_F(ZInputStreamAsyncReaderTest, StartingAgainReplacesThePendingRead) {
  auto first = ScriptedInputStream::create();
  start(first.get());
  auto other = zNew<Recorder>();
  auto second = ScriptedInputStream::create({{0, "2nd"}});
  reader->start(second.get(), loop.get(), buffer, sizeof buffer, &count, other->completion().get());
  EXPECT_EQ(loop->sourceCount(), 0);
  first->arrive({0, "1st"});
  loop->turns(2);
  EXPECT_TRUE(recorder->results.empty());
  EXPECT_EQ(other->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "2nd");
}

// A completion that starts the next read, as relays and proxy clients do.
class ChainedReader : public ZObject {
 public:
  static constexpr char kClassName[] = "ChainedReader";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ChainedReader, ZObject>(this, name); }

  void begin(ZInputStream* input, ZRunLoop* runLoop) {
    stream.reset(input);
    loop.reset(runLoop);
    reader->start(stream.get(), loop.get(), buffer, sizeof buffer, &count,
                  ZInputStreamReadCompletion::create(this, &ChainedReader::done).get());
  }
  void done(int32_t result) {
    results.push_back(result);
    if (result == 0) {
      text.append(buffer, count);
      begin(stream.get(), loop.get());
    }
  }

  ZSmartPtr<ZInputStreamAsyncReader> reader = ZInputStreamAsyncReader::create();
  ZSmartPtr<ZInputStream> stream;
  ZSmartPtr<ZRunLoop> loop;
  char buffer[4] = {};
  uint64_t count = 0;
  std::string text;
  std::vector<int32_t> results;
};

TEST_F(ZInputStreamAsyncReaderTest, ACompletionMayStartTheNextRead) {
  auto chain = zNew<ChainedReader>();
  auto stream = ScriptedInputStream::create({{0, "abcdef"}});
  chain->begin(stream.get(), loop.get());
  loop->turns(3);
  stream->arrive({0, "gh"});
  loop->turns(2);
  stream->arrive({-103, ""});
  loop->turns(2);
  EXPECT_EQ(chain->text, "abcdefgh");
  EXPECT_EQ(chain->results, (std::vector<int32_t>{0, 0, 0, -103}));
  EXPECT_EQ(loop->sourceCount(), 0);
  chain->reader->stop();
  chain->loop = nullptr;
}

TEST_F(ZInputStreamAsyncReaderTest, ThePendingReadKeepsTheReaderAlive) {
  auto stream = ScriptedInputStream::create();
  start(stream.get());
  reader = nullptr;
  stream->arrive({0, "zz"});
  loop->turn();
  EXPECT_EQ(recorder->results, std::vector<int32_t>{0});
  EXPECT_EQ(bytesRead(), "zz");
}

TEST_F(ZInputStreamAsyncReaderTest, MissingArgumentsAreRefused) {
  auto stream = ScriptedInputStream::create();
  auto completion = recorder->completion();
  EXPECT_EQ(reader->start(nullptr, loop.get(), buffer, 1, nullptr, completion.get()), -5);
  EXPECT_EQ(reader->start(stream.get(), nullptr, buffer, 1, nullptr, completion.get()), -5);
  EXPECT_EQ(reader->start(stream.get(), loop.get(), buffer, 1, nullptr, nullptr), -5);
  EXPECT_EQ(loop->sourceCount(), 0);
  EXPECT_EQ(loop->queuedCalls(), 0u);
}

TEST_F(ZInputStreamAsyncReaderTest, TheCountIsOptional) {
  auto stream = ScriptedInputStream::create({{0, "q"}});
  reader->start(stream.get(), loop.get(), buffer, sizeof buffer, nullptr, recorder->completion().get());
  loop->turn();
  EXPECT_EQ(recorder->results, std::vector<int32_t>{0});
  EXPECT_EQ(buffer[0], 'q');
}

}  // namespace
