// The server-message step against the scripted server: each message's exact
// bytes, what reaches the delegate, and where the step leaves the stream. A
// sentinel byte (0xA5) follows every script; where a message must be read
// whole, the sentinel is the next byte after it.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/foundation/LogTestSupport.h"
#include "tests/vnc/HeapPeak.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

using fakerfb::Bytes;
using fakerfb::operator+;
using fakerfb::Writer;
using fakerfb::zlibStream;
using vnc_test::MessageSession;
using Strings = std::vector<std::string>;

constexpr uint8_t kSentinel = 0xA5;

Bytes cutText(const std::string& bytes) { return Writer().u8(3).zeros(3).u32(bytes.size()).text(bytes).bytes; }
Bytes appleState(uint16_t state) { return Writer().u8(20).u8(0).u16(0).u16(0).u16(state).bytes; }
Bytes zlibMessage(uint8_t type, uint32_t value, uint32_t u, const Bytes& compressed) {
  return Writer().u8(type).zeros(3).u32(value).u32(u).u32(compressed.size()).bytes + compressed;
}
Bytes pasteboardString(const std::string& text) { return Writer().u32(text.size()).text(text).bytes; }
// `count` copies of the name joined with tabs, and with `separator` (the
// delegate's list as the tests write it).
std::string joined(const std::string& name, size_t count, const char* separator = "\t") {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? separator : "") + name;
  return text;
}
Bytes pasteboardTypes(const std::string& types) {
  return Writer().u8(131).zeros(3).u32(4).bytes + pasteboardString("general") + pasteboardString(types);
}

struct MessageCase {
  const char* name;
  Bytes messages;
  std::vector<int32_t> results;
  Strings events;
  // The byte after the messages is the sentinel; -1 when a failing step
  // leaves the stream elsewhere.
  bool sentinelNext = true;
  const char* serverType = nullptr;
  const char* logLine = nullptr;
};

class RFBServerMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(RFBServerMessages, ReadWholeAndHandedOver) {
  const MessageCase& c = GetParam();
  log_test::LogCapture log;
  ZSmartPtr<RFBSettings> settings = vnc_test::vncSettings(c.serverType);
  // The Apple messages come from an Apple server.
  const bool apple = c.messages[0] == 20 || (c.messages[0] >= 30 && c.messages[0] <= 34);
  MessageSession session(c.messages + Writer().u8(kSentinel).bytes, 64, 48, settings.get(), {apple});
  for (size_t i = 0; i < c.results.size(); ++i) {
    bool isUpdate = true;
    EXPECT_EQ(session.next(&isUpdate), c.results[i]) << "message " << i;
    EXPECT_FALSE(isUpdate);
  }
  EXPECT_EQ(session.delegate->events, c.events);
  if (c.sentinelNext) {
    EXPECT_EQ(session.nextByte(), kSentinel);
  }
  if (c.logLine) {
    EXPECT_TRUE(log.has(c.logLine)) << log.text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RFBServerMessages,
    testing::Values(
        MessageCase{"Bell", Writer().u8(2).bytes, {0}, {"bell"}},
        MessageCase{"UnknownType",
                    Writer().u8(33).bytes,
                    {-1},
                    {},
                    true,
                    nullptr,
                    "unknown server message of type 33, failing"},
        MessageCase{
            "ColourMap", Writer().u8(1).bytes, {-1}, {}, true, nullptr, "unsupported SetColourMapEntries message"},
        MessageCase{"ResizeFrameBuffer",
                    Writer().u8(15).bytes,
                    {-1},
                    {},
                    true,
                    nullptr,
                    "unsupported ResizeFrameBuffer message"},
        // Cut text: UTF-8 first, then Windows-1251 for RealVNC, then Latin-1.
        MessageCase{"CutTextUTF8", cutText("h\xC3\xA9llo \xE2\x82\xAC"), {0}, {"cut h\xC3\xA9llo \xE2\x82\xAC"}},
        MessageCase{"CutTextLatin1", cutText("caf\xE9 \xFC"), {0}, {"cut caf\xC3\xA9 \xC3\xBC"}},
        MessageCase{
            "CutTextCP1251ForRealVNC", cutText("\xCF\xF0\xE8"), {0}, {"cut \xD0\x9F\xD1\x80\xD0\xB8"}, true, "realvnc"},
        MessageCase{"CutTextCP1251BytesElsewhereAreLatin1",
                    cutText("\xCF\xF0\xE8"),
                    {0},
                    {"cut \xC3\x8F\xC3\xB0\xC3\xA8"},
                    true,
                    "x11vnc"},
        MessageCase{"CutTextEmpty", cutText(""), {0}, {"cut "}},
        MessageCase{"CutTextTooLong", Writer().u8(3).zeros(3).u32(0x7FFFFFFF).bytes, {-1}, {}},
        MessageCase{"CutTextMostNegative", Writer().u8(3).zeros(3).u32(0x80000000u).bytes, {-1}, {}},
        // Too short for a flags word: the bytes go with the message.
        MessageCase{
            "ExtendedTooShort", Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-3)).text("abc").bytes, {0}, {}},
        MessageCase{"ExtendedFlagsOnly",
                    Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-4)).u32(0x01000001).bytes,
                    {0},
                    {"extended 16777217 0"}},
        // The handler reads none of the payload: the engine drains it.
        MessageCase{"ExtendedPayloadDrained",
                    Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-10)).u32(0x10000001).text("zzzzzz").bytes +
                        cutText("next"),
                    {0, 0},
                    {"extended 268435457 6", "cut next"}},
        MessageCase{"ExtendedNoFlagsDrained",
                    Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-8)).u32(0xFFFFFFFF).text("yyyy").bytes,
                    {0},
                    {}},
        MessageCase{"UltraResize",
                    Writer().u8(4).u8(0).u16(800).u16(600).bytes,
                    {0},
                    {"size 800x600 800x600"},
                    true,
                    nullptr,
                    "Ultra ResizeFrameBuffer Message"},
        MessageCase{"UltraResizeToNothing", Writer().u8(4).u8(0).u16(0).u16(600).bytes, {-2007}, {}},
        MessageCase{
            "AppleStates",
            appleState(5) + appleState(6) + appleState(9) + appleState(11) + appleState(12) + appleState(2) +
                appleState(3) + appleState(4),
            {0, 0, 0, 0, 0, 0, 0, 0},
            {"asleep", "awake", "cursor-hidden", "cursor-shown", "clipboard-request", "local-clipboard", "notice"}},
        MessageCase{"DropDestinationEmpty", Writer().u8(30).zeros(3).u32(77).u32(0).bytes, {0}, {}},
        MessageCase{"DropDestination",
                    Writer().u8(30).zeros(3).u32(77).u32(9).text("/Users/me").bytes,
                    {0},
                    {"drop /Users/me"}},
        MessageCase{"DropDestinationTooLong", Writer().u8(30).zeros(3).u32(0).u32(0xFFFFFFFF).bytes, {-1}, {}},
        MessageCase{"DropDestinationNotUTF8", Writer().u8(30).zeros(3).u32(0).u32(2).u8(0xC3).u8(0x28).bytes, {0}, {}},
        // Apple clipboard: u = 0 drains c bytes and says nothing.
        MessageCase{"AppleClipboardEmpty", zlibMessage(31, 7, 0, Bytes{1, 2, 3, 4, 5}), {0}, {}},
        MessageCase{"AppleClipboardSyncFlushed",
                    zlibMessage(31, 7, 5, zlibStream(fakerfb::Bytes{'h', 'e', 'l', 'l', 'o'}, false)),
                    {0},
                    {"clipboard-will", "clipboard 7 hello"}},
        MessageCase{"AppleClipboardFinished",
                    zlibMessage(31, 8, 5, zlibStream(Bytes{'h', 'e', 'l', 'l', 'o'}, true)),
                    {0},
                    {"clipboard-will", "clipboard 8 hello"}},
        // A stream holding more than u is cut at u; one holding less hands
        // over only what it held.
        MessageCase{"AppleClipboardBomb",
                    zlibMessage(31, 1, 3, zlibStream(Bytes(100000, 'x'), true)),
                    {0},
                    {"clipboard-will", "clipboard 1 xxx"}},
        MessageCase{"AppleClipboardShort",
                    zlibMessage(31, 1, 50, zlibStream(Bytes{'a', 'b'}, true)),
                    {0},
                    {"clipboard-will", "clipboard 1 ab"}},
        MessageCase{"AppleClipboardGarbage",
                    zlibMessage(31, 1, 5, Bytes{9, 9, 9, 9}),
                    {-1},
                    {"clipboard-will"},
                    true,
                    nullptr,
                    "ServerClipboardResponse: zlib error."},
        MessageCase{
            "AppleClipboardTooLarge", Writer().u8(31).zeros(3).u32(1).u32(64 << 20 | 1).u32(4).bytes, {-1}, {}, false},
        MessageCase{"DeflatedDataEmpty", zlibMessage(32, 3, 0, Bytes{1, 2, 3}), {0}, {}},
        MessageCase{
            "DeflatedData", zlibMessage(32, 3, 4, zlibStream(Bytes{'d', 'r', 'a', 'g'}, false)), {0}, {"drag 3 drag"}},
        MessageCase{
            "DeflatedDataGarbage", zlibMessage(32, 3, 4, Bytes{7, 7}), {-1}, {}, true, nullptr, "error: inflate()"},
        MessageCase{
            "DeflatedDataCompressedTooLarge", Writer().u8(32).zeros(3).u32(1).u32(4).u32(0xFFFFFFFF).bytes, {-1}, {}},
        // File copy: L counts the eight bytes after it.
        MessageCase{"FileCopy",
                    Writer().u8(34).u8(0).u32(11).u16(0).u16(101).u32(42).text("abc").bytes,
                    {0},
                    {"file-copy 42 101 abc"}},
        MessageCase{"FileCopyEmpty", Writer().u8(34).u8(0).u32(8).u16(0).u16(5).u32(1).bytes, {0}, {"file-copy 1 5 "}},
        MessageCase{"FileCopyTooShort", Writer().u8(34).u8(0).u32(7).u16(0).u16(5).u32(1).bytes, {-1}, {}},
        MessageCase{"FileCopyTooLong", Writer().u8(34).u8(0).u32(0xFFFFFFFF).u16(0).u16(5).u32(1).bytes, {-1}, {}},
        MessageCase{"PasteboardTypesNone", Writer().u8(131).zeros(3).u32(0).bytes, {0}, {"types 0 - -"}},
        MessageCase{"PasteboardTypes",
                    Writer().u8(131).zeros(3).u32(4).bytes + pasteboardString("general") +
                        pasteboardString("public.utf8-plain-text\tpublic.png"),
                    {0},
                    {"types 4 general public.utf8-plain-text|public.png"}},
        // The list keeps at most 1,024 names.
        MessageCase{"PasteboardTypesAtTheCap",
                    pasteboardTypes(joined("t", 1024)),
                    {0},
                    {"types 4 general " + joined("t", 1024, "|")}},
        MessageCase{"PasteboardTypesPastTheCap",
                    pasteboardTypes(joined("t", 1025)),
                    {0},
                    {"types 4 general " + joined("t", 1024, "|")}},
        MessageCase{"PasteboardTypesNotUTF8",
                    Writer().u8(131).zeros(3).u32(4).bytes + pasteboardString("\xFF") + pasteboardString("a"),
                    {0},
                    {"types 4 - a"}},
        MessageCase{
            "PasteboardRequest",
            Writer().u8(132).zeros(3).u32(9).bytes + pasteboardString("general") + pasteboardString("public.png"),
            {0},
            {"data-request 9 general public.png"}},
        MessageCase{"PasteboardData",
                    Writer().u8(133).zeros(3).u32(0).bytes + pasteboardString("general") + pasteboardString("t") +
                        Writer().u32(3).text("xyz").bytes,
                    {0},
                    {"data general t xyz"}},
        MessageCase{"PasteboardDataAbsent",
                    Writer().u8(133).zeros(3).u32(0).bytes + pasteboardString("") + pasteboardString("") +
                        Writer().u32(0).bytes,
                    {0},
                    {"data - - -"}},
        MessageCase{
            "PasteboardStringTooLong", Writer().u8(132).zeros(3).u32(1).u32(0xFFFFFFFF).bytes, {-1}, {}, false}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// 4 MiB of tabs name four million empty types: the list costs what the
// message's bytes do, not an object per tab, and without a listener it is
// not made at all.
TEST(RFBServerMessage, APasteboardTypesFloodCostsItsBytes) {
  const std::string tabs(4 << 20, '\t');
  for (const bool listening : {true, false}) {
    SCOPED_TRACE(listening);
    MessageSession session(pasteboardTypes(tabs) + Writer().u8(2).bytes);
    if (!listening) session.client()->setDelegate(nullptr);
    const vnc_test::HeapPeak heap;
    ASSERT_EQ(session.next(), 0);
    RecordProperty(listening ? "peakHeapMB" : "peakHeapMBWithoutListener", std::to_string(heap.megabytes()));
    if (vnc_test::HeapPeak::available()) {
      EXPECT_LT(heap.bytes(), 100 << 20) << heap.megabytes() << " MB";
    }
    ASSERT_EQ(session.next(), 0);
    if (listening) {
      EXPECT_EQ(session.delegate->events, (Strings{"types 4 general " + joined("", 1024, "|"), "bell"}));
    }
  }
}

TEST(RFBServerMessage, AfterTheServerClosedTheSessionTheStreamIsNotTouched) {
  MessageSession session(appleState(1) + Writer().u8(2).bytes, 64, 48, nullptr, {true});
  ASSERT_EQ(session.next(), 0);
  EXPECT_EQ(session.next(), -2006);
  EXPECT_EQ(session.next(), -2006);
  EXPECT_EQ(session.delegate->events, Strings{"closed"});
  EXPECT_EQ(session.nextByte(), 2);
}

// The handler reads part of the payload itself; the engine reads the rest.
TEST(RFBServerMessage, ExtendedClipboardHandlerReadsWhatItTakes) {
  for (uint32_t taken : {0u, 3u, 6u}) {
    MessageSession session(
        Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-10)).u32(1).text("abcdef").u8(kSentinel).bytes);
    session.delegate->extendedBytesToRead = taken;
    ASSERT_EQ(session.next(), 0) << taken;
    EXPECT_EQ(session.delegate->extendedRead, std::string("abcdef").substr(0, taken));
    EXPECT_EQ(session.nextByte(), kSentinel) << taken;
  }
}

// A handler that reads past the message has desynchronised the stream.
TEST(RFBServerMessage, ExtendedClipboardHandlerReadingPastItsPayloadFails) {
  MessageSession session(Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-6)).u32(1).text("ab").u8(kSentinel).bytes);
  session.delegate->extendedBytesToRead = 3;
  EXPECT_EQ(session.next(), -1);
}

TEST(RFBServerMessage, WithoutADelegateEveryMessageIsStillReadWhole) {
  MessageSession session(
      cutText("x") + Writer().u8(3).zeros(3).u32(static_cast<uint32_t>(-8)).u32(1).text("pppp").bytes +
          zlibMessage(31, 1, 5, zlibStream(Bytes{'h', 'e', 'l', 'l', 'o'}, false)) +
          Writer().u8(34).u8(0).u32(9).u16(0).u16(1).u32(1).u8(0).bytes + Writer().u8(kSentinel).bytes,
      64, 48, nullptr, {true});
  session.client()->setDelegate(nullptr);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(session.next(), 0) << i;
  EXPECT_EQ(session.nextByte(), kSentinel);
}

TEST(RFBServerMessage, AReadFailureIsPassedUp) {
  // The link ends in the middle of a cut text.
  MessageSession session(Writer().u8(3).zeros(3).u32(10).text("abc").bytes);
  session.client()->source()->setTimeout(0.5);
  const int32_t result = session.next();
  EXPECT_TRUE(result == -2 || result == -103) << result;
  EXPECT_TRUE(session.delegate->events.empty());
}

}  // namespace
