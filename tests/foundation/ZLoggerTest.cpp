#include "foundation/ZLogger.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "ScopedTimeZone.h"
#include "foundation/ZDate.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStream.h"
#include "foundation/ZTextToStream.h"
#include "foundation/ZThread.h"

using log_test::capturedStdout;
using log_test::CountingObject;
using log_test::textOf;

namespace {

// "hh:mm:ss.mmm" of the wall clock now, worked out apart from the logger.
std::string clockNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(now.tv_usec / 1000));
  return text;
}

// The address as the object column writes it.
std::string addressOf(const void* object) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
  return text;
}

// Checks that the output is one line "[time] rest\n" stamped between the two
// clock readings, and gives back the rest.
std::string lineAfterStamp(const std::string& output, const std::string& before, const std::string& after) {
  static const std::regex kLine(R"(\[(\d\d:\d\d:\d\d\.\d\d\d)\] ([^\n]*)\n)");
  std::smatch match;
  if (!std::regex_match(output, match, kLine)) {
    ADD_FAILURE() << "not one stamped line: [" << output << "]";
    return {};
  }
  // Across midnight the readings do not order; the shape is checked anyway.
  if (before <= after) {
    EXPECT_LE(before, match[1].str());
    EXPECT_LE(match[1].str(), after);
  }
  return match[2].str();
}

// A memory output that takes the shared logger's default place for the test
// and gives the installed one back afterwards.
class DefaultOutputSwap {
 public:
  explicit DefaultOutputSwap(ZLoggerOutput* output) : m_saved(ZLogger::shared()->defaultOutput()) {
    ZLogger::shared()->setDefaultOutput(output);
  }
  ~DefaultOutputSwap() { ZLogger::shared()->setDefaultOutput(m_saved.get()); }
  DefaultOutputSwap(const DefaultOutputSwap&) = delete;
  DefaultOutputSwap& operator=(const DefaultOutputSwap&) = delete;

 private:
  ZSmartPtr<ZLoggerOutput> m_saved;
};

struct MemoryOutput {
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  ZSmartPtr<ZLoggerOutputStream> output;

  MemoryOutput(int32_t threshold, ZLoggerOutputStream::Columns columns)
      : output(ZLoggerOutputStream::create(ZDataOutputStream::create(data.get()).get(), threshold, columns)) {}
  std::string text() const { return textOf(data.get()); }
};

// Keeps what each record said about its thread.
class RecordingOutput : public ZLoggerOutput {
 public:
  static constexpr char kClassName[] = "RecordingOutput";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingOutput, ZLoggerOutput>(this, name); }

  void write(const ZLogRecord& record, const char*, ZFormatArgList) override {
    threadIds.push_back(record.threadId);
    threadNames.emplace_back(record.threadName ? record.threadName : "(null)");
  }
  int32_t threshold() const override { return kZLogLevelNotice; }

  std::vector<uint32_t> threadIds;
  std::vector<std::string> threadNames;
};

}  // namespace

// --- The installed output on standard output.

TEST(ZLoggerTest, DetailIsDroppedAndNoticeIsOneStampedLine) {
  EXPECT_EQ(capturedStdout([] { zLog("RFBClient", nullptr, 3, "plain message"); }), "");

  const std::string before = clockNow();
  const std::string output = capturedStdout([] { zLog("RFBClient", nullptr, 2, "plain message"); });
  EXPECT_EQ(lineAfterStamp(output, before, clockNow()), "plain message");
}

TEST(ZLoggerTest, ErrorsAreWrittenWithTheirArguments) {
  const std::string before = clockNow();
  const std::string output =
      capturedStdout([] { zLog("FileManagerPosix", nullptr, 1, "open %s: %d", "/tmp/x", -506); });
  EXPECT_EQ(lineAfterStamp(output, before, clockNow()), "open /tmp/x: -506");
}

TEST(ZLoggerTest, ObjectAddressComesBetweenTimeAndMessage) {
  ZSmartPtr<ZTextToStream> object = ZTextToStream::create();
  // Named through an interface, the line still shows the object itself.
  const MObject* asInterface = static_cast<MTextOutput*>(object.get());

  const std::string before = clockNow();
  const std::string output = capturedStdout([&] { zLog("RFBConnection", asInterface, 2, "closed"); });
  EXPECT_EQ(lineAfterStamp(output, before, clockNow()), "[" + addressOf(object.get()) + "] closed");
}

TEST(ZLoggerTest, DroppedLevelNeverFormats) {
  ZSmartPtr<CountingObject> argument = CountingObject::create();
  EXPECT_FALSE(ZLogger::isLevelWritten(3));
  EXPECT_EQ(capturedStdout([&] { zLog("GLRenderManager", nullptr, 3, "%Z", argument); }), "");
  EXPECT_EQ(argument->descriptions(), 0);

  const std::string output = capturedStdout([&] { zLog("GLRenderManager", nullptr, 2, "%Z", argument); });
  EXPECT_EQ(argument->descriptions(), 1);
  EXPECT_NE(output.find("] described\n"), std::string::npos) << output;
}

TEST(ZLoggerTest, LogObjectPrintsTheDescription) {
  ZSmartPtr<CountingObject> printed = CountingObject::create();
  const std::string before = clockNow();
  const std::string output = capturedStdout([&] { zLogObject("CYViewer", nullptr, 2, printed.get()); });
  EXPECT_EQ(lineAfterStamp(output, before, clockNow()), "described");
}

TEST(ZLoggerTest, SharedLoggerAndItsOutputs) {
  ZSmartPtr<ZLogger> logger = ZLogger::shared();
  EXPECT_EQ(logger.get(), ZLogger::shared().get());
  EXPECT_FALSE(logger->history());

  ZSmartPtr<ZLoggerOutput> installed = logger->defaultOutput();
  ASSERT_TRUE(installed);
  EXPECT_STREQ(installed->className(), "ZLoggerOutputDebug");
  EXPECT_TRUE(zCastBorrowed<ZLoggerOutputStream>(installed.get()));
  EXPECT_TRUE(zCastBorrowed<ZLoggerOutput>(installed.get()));
  EXPECT_EQ(installed->threshold(), 2);
}

// --- Several outputs.

TEST(ZLoggerTest, EveryOutputGetsTheWholeArgumentList) {
  ZLoggerOutputStream::Columns plain;
  plain.time = false;
  MemoryOutput notices(2, plain);
  MemoryOutput details(3, plain);
  DefaultOutputSwap swap(notices.output.get());
  ZLogger::shared()->addOutput(details.output.get());
  EXPECT_TRUE(ZLogger::isLevelWritten(3));

  zLog("RDPConnection", nullptr, 2, "%d-%s-%d", 7, "x", 9);
  zLog("RDPConnection", nullptr, 3, "detail %d", 3);

  ZLogger::shared()->removeOutput(details.output.get());
  EXPECT_FALSE(ZLogger::isLevelWritten(3));
  EXPECT_EQ(notices.text(), "7-x-9\n");
  EXPECT_EQ(details.text(), "7-x-9\ndetail 3\n");
}

TEST(ZLoggerTest, ReplacedDefaultOutputLeavesStandardOutputQuiet) {
  ZLoggerOutputStream::Columns plain;
  plain.time = false;
  MemoryOutput memory(2, plain);
  std::string output;
  {
    DefaultOutputSwap swap(memory.output.get());
    output = capturedStdout([] { zLog("CYClipboard", nullptr, 1, "to memory"); });
  }
  EXPECT_EQ(output, "");
  EXPECT_EQ(memory.text(), "to memory\n");
  // The installed output is back.
  EXPECT_NE(capturedStdout([] { zLog("CYClipboard", nullptr, 1, "to stdout"); }).find("] to stdout\n"),
            std::string::npos);
}

namespace {

class ThreadBody : public ZObject {
 public:
  static constexpr char kClassName[] = "LoggerTestThreadBody";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ThreadBody, ZObject>(this, name); }

  void run() {
    id = static_cast<uint32_t>(gettid());
    zLog("RFBClient", nullptr, 2, "on worker");
  }

  uint32_t id = 0;
};

}  // namespace

TEST(ZLoggerTest, RecordsNameTheirThread) {
  ZSmartPtr<RecordingOutput> recording = zNew<RecordingOutput>();
  DefaultOutputSwap swap(recording.get());
  zLog("RFBClient", nullptr, 2, "on main");
  // A thread that is not a ZThread counts as "Main" too.
  std::thread([] { zLog("RFBClient", nullptr, 2, "on a plain thread"); }).join();
  // Longer than the 15 bytes the OS keeps of a name.
  ZSmartPtr<ThreadBody> body = zNew<ThreadBody>();
  ZSmartPtr<ZThread> thread =
      ZThread::create(ZSelectorMethod<void()>::create(body.get(), &ThreadBody::run).get(), "RFBConnectionWorker", true);
  thread->start();
  thread->join();

  ASSERT_EQ(recording->threadNames.size(), 3u);
  EXPECT_EQ(recording->threadNames[0], "Main");
  EXPECT_EQ(recording->threadIds[0], static_cast<uint32_t>(getpid()));
  EXPECT_EQ(recording->threadNames[1], "Main");
  EXPECT_EQ(recording->threadNames[2], "RFBConnectionWorker");
  EXPECT_EQ(recording->threadIds[2], body->id);
}

// Lines from many threads at once never share a line, although each line is
// written in several pieces.
TEST(ZLoggerTest, ConcurrentLinesNeverInterleave) {
  ZLoggerOutputStream::Columns columns;
  columns.tag = true;
  MemoryOutput memory(2, columns);
  DefaultOutputSwap swap(memory.output.get());
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) zLog("Worker", nullptr, 2, "thread %d line %d %s", t, i, "payload");
    });
  }
  for (std::thread& thread : threads) thread.join();

  static const std::regex kLine(R"(\d\d:\d\d:\d\d\.\d\d\d \[Worker          \] thread (\d+) line (\d+) payload)");
  std::map<int, int> nextLine;
  const std::string text = memory.text();
  size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "unterminated tail";
    const std::string line = text.substr(start, end - start);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, kLine)) << line;
    const int thread = std::stoi(match[1].str());
    EXPECT_EQ(std::stoi(match[2].str()), nextLine[thread]++) << line;
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

// A thread that is still logging while the process exits must not find the
// logger gone.
TEST(ZLoggerDeathTest, LoggingWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "w", stdout);
        std::thread([] {
          for (;;) zLog("Worker", nullptr, 2, "still here %d", 1);
        }).detach();
        usleep(20000);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// --- The columns of a line.

namespace {

struct HeadCase {
  const char* name;
  ZLoggerOutputStream::Columns columns;
  const char* tag;
  bool withObject;
  const char* zone;
  const char* expected;  // "@" stands for the object's address
};

// 2026-12-17 01:02:03.4565 UTC.
double sampleTime() { return zTimeFromComponents(17, 12, 2026, 1, 2, 3, true) + 0.4565; }

std::string expand(const char* expected, const void* object) {
  std::string text = expected;
  if (const size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, addressOf(object));
  return text;
}

ZLoggerOutputStream::Columns columns(bool time, bool date, bool threadId, bool tag, bool object) {
  ZLoggerOutputStream::Columns result;
  result.time = time;
  result.date = date;
  result.threadId = threadId;
  result.tag = tag;
  result.object = object;
  return result;
}

}  // namespace

class ZLoggerHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(ZLoggerHeadTest, WritesTheColumnsAsAsked) {
  const HeadCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  ZSmartPtr<CountingObject> object = CountingObject::create();
  MemoryOutput memory(2, c.columns);
  const ZLogRecord record{sampleTime(), 2, c.tag, c.withObject ? object.get() : nullptr, 0xabcd, "Main"};
  zWithFormatArgs([&](ZFormatArgList args) { memory.output->write(record, "value %d", args); }, 42);
  EXPECT_EQ(memory.text(), expand(c.expected, object.get()));
  EXPECT_EQ(object->descriptions(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ZLoggerHeadTest,
    testing::Values(
        HeadCase{"TimeOnly", columns(true, false, false, false, false), "RFBClient", false, "UTC0",
                 "[01:02:03.456] value 42\n"},
        HeadCase{"LocalTime", columns(true, false, false, false, false), "RFBClient", false, "EET-2",
                 "[03:02:03.456] value 42\n"},
        HeadCase{"Object", columns(true, false, false, false, true), "RFBClient", true, "UTC0",
                 "[01:02:03.456] [@] value 42\n"},
        HeadCase{"ObjectColumnOff", columns(true, false, false, false, false), "RFBClient", true, "UTC0",
                 "[01:02:03.456] value 42\n"},
        HeadCase{"Tag", columns(true, false, false, true, false), "ClassFactory", false, "UTC0",
                 "01:02:03.456 [ClassFactory    ] value 42\n"},
        HeadCase{"LongTagIsCut", columns(true, false, false, true, false), "RFBAppleEncryptedInputStream", false,
                 "UTC0", "01:02:03.456 [RFBAppleEncrypte] value 42\n"},
        HeadCase{"SixteenCharacterTag", columns(true, false, false, true, false), "RDPClipboardChan", false, "UTC0",
                 "01:02:03.456 [RDPClipboardChan] value 42\n"},
        HeadCase{"EmptyTag", columns(true, false, false, true, false), "", false, "UTC0", "01:02:03.456 [] value 42\n"},
        HeadCase{"NoTag", columns(true, false, false, true, false), nullptr, false, "UTC0", "01:02:03.456 value 42\n"},
        HeadCase{"DateAndTime", columns(true, true, false, false, false), "RFBClient", false, "UTC0",
                 "[2026-12-17 01:02:03.456] value 42\n"},
        HeadCase{"DateAlonePrintsNoTime", columns(false, true, false, false, false), "RFBClient", false, "UTC0",
                 "[] value 42\n"},
        HeadCase{"ThreadId", columns(true, false, true, false, false), "RFBClient", false, "UTC0",
                 "[01:02:03.456] 0000abcd value 42\n"},
        HeadCase{"Everything", columns(true, true, true, true, true), "ZZLibHelper", true, "UTC0",
                 "2026-12-17 01:02:03.456 0000abcd [ZZLibHelper     ] [@] value 42\n"},
        HeadCase{"Nothing", columns(false, false, false, false, false), "RFBClient", true, "UTC0", "value 42\n"}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

TEST(ZLoggerOutputTest, RecordsAboveTheThresholdAreDropped) {
  MemoryOutput memory(1, {});
  const ZLogRecord record{sampleTime(), 2, "RFBClient", nullptr, 0, "Main"};
  memory.output->write(record, "dropped", {});
  EXPECT_EQ(memory.text(), "");
}

TEST(ZLoggerOutputTest, DebugOutputWritesToItsTextOutput) {
  ScopedTimeZone zone("UTC0");
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  ZSmartPtr<ZTextToStream> text = ZTextToStream::create();
  text->setOutputStream(ZDataOutputStream::create(data.get()).get());
  ZSmartPtr<ZLoggerOutputDebug> output = ZLoggerOutputDebug::create(text.get(), 2, false, true);
  ASSERT_TRUE(output);
  const ZLogRecord record{sampleTime(), 2, "ClassFactory", nullptr, 0, "Main"};
  zWithFormatArgs([&](ZFormatArgList args) { output->write(record, "Module %s ALREADY REGISTERED!", args); }, "First");
  EXPECT_EQ(textOf(data.get()), "01:02:03.456 [ClassFactory    ] Module First ALREADY REGISTERED!\n");
  EXPECT_FALSE(ZLoggerOutputDebug::create(nullptr, 2, false, false));
  EXPECT_FALSE(ZLoggerOutputStream::create(nullptr, 2, {}));
}
