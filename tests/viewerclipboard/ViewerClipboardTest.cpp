// The viewer's clipboard over a connection that records what it is handed:
// the poll's timing on the main loop's clock, automatic synchronisation on
// and off, promises, the pasteboard's types and their preference, the
// user's send and fetch, the connection's events with their tooltips, and
// what of the remote side's clipboard the pasteboard takes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/connection/CYClipboard.h"
#include "app/connection/MCYClipboardOperations.h"
#include "tests/support/StubRemoteConnection.h"
#include "tests/support/UIDriver.h"
#include "tests/viewerclipboard/ViewerClipboardSupport.h"

namespace viewerclipboard_test {
namespace {

// One clipboard operation as the connection got it.
struct Call {
  std::string op;  // "sync", "set", "request"
  ZSmartPtr<CYClipboard> clipboard;
};

std::vector<std::string> typesOf(const CYClipboard* clipboard) {
  std::vector<std::string> types;
  const ZSmartPtr<ZMutableArray> listed = clipboard ? clipboard->types() : nullptr;
  for (uint64_t i = 0; listed && i < listed->count(); ++i)
    types.push_back(zUTF8(listed->objectAtIndexAs<ZString>(i).get()));
  return types;
}

std::string textOf(const CYClipboard* clipboard) {
  const ZSmartPtr<ZString> text = clipboard ? clipboard->text() : nullptr;
  return text ? zUTF8(text.get()) : "<none>";
}

class ClipboardConnection final : public StubRemoteConnection, public MCYClipboardOperations {
 public:
  static constexpr char kClassName[] = "ClipboardConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ClipboardConnection, StubRemoteConnection, MCYClipboardOperations>(this, name);
  }

  bool allowed = true;
  int32_t handOverResult = 0;
  int32_t requestResult = 0;
  // Runs inside a hand-over, as another program would change the
  // pasteboard meanwhile.
  std::function<void()> duringHandOver;
  std::vector<Call> calls;

  ZSmartPtr<CYClipboard> remoteClipboard() override { return allowed ? CYClipboard::create() : nullptr; }
  int32_t syncClipboard(CYClipboard* clipboard) override { return handOver("sync", clipboard); }
  int32_t setClipboard(CYClipboard* clipboard) override { return handOver("set", clipboard); }
  int32_t requestRemoteClipboard(CYClipboard* clipboard) override {
    calls.push_back({"request", ZSmartPtr<CYClipboard>(clipboard)});
    return requestResult;
  }

 private:
  int32_t handOver(const char* op, CYClipboard* clipboard) {
    calls.push_back({op, ZSmartPtr<CYClipboard>(clipboard)});
    if (duringHandOver) duringHandOver();
    return handOverResult;
  }
};

class ViewerClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    setPasteboard({});
    m_connection = zNew<ClipboardConnection>();
    setAutoSync(true, true);
    m_info = CYRemoteConnectionInfo::create(m_connection.get());
    m_viewer = CYViewer::create(m_connection.get(), m_info.get(), nullptr);
    // On screen half-way between two ticks of the poll, so no tick falls
    // on the second's edge.
    m_driver.advance(0.5);
    m_driver.show(m_viewer.get());
  }
  void TearDown() override {
    m_viewer->stop(nullptr);
    m_driver.window()->setRootViewController(nullptr);
    m_driver.pump();
    setPasteboard({});
  }

  void setAutoSync(bool available, bool enabled, bool promises = false) {
    RFBServerSettings* record = m_connection->record();
    record->setClipboardAutoSyncAvailable(available);
    record->setClipboardAutoSyncEnabled(enabled);
    record->setClipboardCanSendPromises(promises);
  }
  // Ticks of the poll: the clock moves on by whole seconds.
  void ticks(int n) { m_driver.advance(n * CYViewerClipboard::kPollInterval); }
  // Lets the renderer draw what the viewer changed.
  void frames() { m_driver.advance(0.05); }
  std::vector<std::string> ops() const {
    std::vector<std::string> names;
    for (const Call& call : m_connection->calls) names.push_back(call.op);
    return names;
  }
  CYViewerClipboard* clipboard() const { return m_viewer->clipboard(); }
  std::string tooltip() {
    frames();
    return tooltipText(m_viewer.get());
  }
  UIDriver m_driver{UIHostSettings::pad()};
  ZSmartPtr<ClipboardConnection> m_connection;
  ZSmartPtr<CYRemoteConnectionInfo> m_info;
  ZSmartPtr<CYViewer> m_viewer;
};

using Strings = std::vector<std::string>;

// --- The poll

TEST_F(ViewerClipboardTest, AChangeGoesOnTheFirstTickMoreThanASecondAfterTheViewerAppeared) {
  UIPasteboard::generalPasteboard()->setString(zString("hello").get());
  ticks(1);  // 0.5 s after appearing
  EXPECT_TRUE(m_connection->calls.empty());
  ticks(1);
  ASSERT_EQ(ops(), Strings{"set"});
  EXPECT_EQ(textOf(m_connection->calls[0].clipboard.get()), "hello");
  EXPECT_EQ(clipboard()->lastPasteboardChangeCount(), UIPasteboard::generalPasteboard()->changeCount());
  // Once dealt with, a change is not sent again.
  ticks(3);
  EXPECT_EQ(ops(), Strings{"set"});
}

TEST_F(ViewerClipboardTest, AChangeMadeWhileAwayWaitsASecondAfterComingBack) {
  ticks(2);
  m_viewer->pauseRender();
  UIPasteboard::generalPasteboard()->setString(zString("while away").get());
  ticks(3);
  EXPECT_TRUE(m_connection->calls.empty());
  m_driver.advance(0.3);
  m_viewer->resumeRender();
  ticks(1);  // 0.2 s after coming back
  EXPECT_TRUE(m_connection->calls.empty());
  ticks(1);
  ASSERT_EQ(ops(), Strings{"set"});
  EXPECT_EQ(textOf(m_connection->calls[0].clipboard.get()), "while away");
}

TEST_F(ViewerClipboardTest, OnlyWithAutoSyncAvailableAndEnabledIsAChangeSent) {
  struct Case {
    bool available, enabled;
    Strings sent;
  } cases[] = {{true, true, {"set"}}, {true, false, {}}, {false, true, {}}, {false, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "available " << c.available << " enabled " << c.enabled);
    m_connection->calls.clear();
    setAutoSync(c.available, c.enabled);
    UIPasteboard::generalPasteboard()->setString(zString("text").get());
    ticks(2);
    EXPECT_EQ(ops(), c.sent);
    // Recorded either way: turning synchronisation on later does not send
    // the earlier change.
    EXPECT_EQ(clipboard()->lastPasteboardChangeCount(), UIPasteboard::generalPasteboard()->changeCount());
    setAutoSync(true, true);
    ticks(2);
    EXPECT_EQ(ops(), c.sent);
  }
}

TEST_F(ViewerClipboardTest, AConnectionThatTakesPromisesIsOfferedTheTypesWithoutTheirData) {
  setAutoSync(true, true, true);
  setPasteboard({{"public.html", "d:<b>x</b>"}, {"public.png", "d:PNG"}, {"public.text", "s:words"}});
  ticks(2);
  ASSERT_EQ(ops(), Strings{"sync"});
  CYClipboard* offered = m_connection->calls[0].clipboard.get();
  EXPECT_EQ(typesOf(offered), (Strings{"public.png", "public.utf8-plain-text", "public.utf16-external-plain-text",
                                       "public.utf16-plain-text"}));
  EXPECT_TRUE(offered->hasNoData());
}

TEST_F(ViewerClipboardTest, NothingUsableOnThePasteboardIsRecordedWithoutAHandOver) {
  for (bool promises : {false, true}) {
    SCOPED_TRACE(promises ? "promises" : "data");
    setAutoSync(true, true, promises);
    setPasteboard({{"public.html", "d:<i>only</i>"}});
    ticks(2);
    EXPECT_TRUE(m_connection->calls.empty());
    EXPECT_EQ(clipboard()->lastPasteboardChangeCount(), UIPasteboard::generalPasteboard()->changeCount());
  }
}

TEST_F(ViewerClipboardTest, AFailedHandOverIsTriedAgainEveryTickUntilItGoes) {
  m_connection->handOverResult = -1;
  UIPasteboard::generalPasteboard()->setString(zString("retry").get());
  ticks(4);
  EXPECT_EQ(ops(), (Strings{"set", "set", "set"}));
  m_connection->handOverResult = 0;
  ticks(3);
  EXPECT_EQ(ops(), (Strings{"set", "set", "set", "set"}));
}

// The count is read before the contents: what changes while they are handed
// over goes on the next tick rather than being taken as dealt with.
TEST_F(ViewerClipboardTest, AChangeDuringAHandOverGoesOnTheNextTick) {
  m_connection->duringHandOver = [this] {
    m_connection->duringHandOver = nullptr;
    UIPasteboard::generalPasteboard()->setString(zString("newer").get());
  };
  UIPasteboard::generalPasteboard()->setString(zString("older").get());
  ticks(3);
  ASSERT_EQ(ops(), (Strings{"set", "set"}));
  EXPECT_EQ(textOf(m_connection->calls[1].clipboard.get()), "newer");
}

TEST_F(ViewerClipboardTest, WithoutAClipboardFromTheConnectionThePollRecordsAndTheUserIsToldItFailed) {
  m_connection->allowed = false;
  UIPasteboard::generalPasteboard()->setString(zString("kept here").get());
  ticks(2);
  EXPECT_TRUE(m_connection->calls.empty());
  EXPECT_EQ(clipboard()->lastPasteboardChangeCount(), UIPasteboard::generalPasteboard()->changeCount());
  clipboard()->sendClipboard(false);
  EXPECT_EQ(tooltip(), "Failed to send clipboard");
}

TEST_F(ViewerClipboardTest, StoppingEndsThePollAndTheEvents) {
  m_viewer->stop(nullptr);
  EXPECT_FALSE(clipboard()->isPolling());
  UIPasteboard::generalPasteboard()->setString(zString("after stop").get());
  ticks(3);
  EXPECT_TRUE(m_connection->calls.empty());
  const ZSmartPtr<CYClipboard> late = CYClipboard::create();
  late->setText(zString("late").get());
  m_connection->didReceiveClipboard().fire(m_connection.get(), late.get(), ZResultValue(0));
  m_driver.pump();
  EXPECT_EQ(pasteboardContents(), (Pairs{{"public.utf8-plain-text", "s:after stop"}}));
}

// --- What the pasteboard holds, as a clipboard

TEST_F(ViewerClipboardTest, TheFirstTypeOfEachKindIsTakenAndTextOnlyAsAStringRTFOnlyAsData) {
  struct Case {
    const char* name;
    Pairs pasteboard;
    Strings types;
    std::string text;
  } cases[] = {
      {"public.text first", {{"public.text", "s:first"}, {"public.utf8-plain-text", "s:second"}}, {}, "first"},
      {"utf8 first", {{"public.utf8-plain-text", "s:second"}, {"public.text", "s:first"}}, {}, "second"},
      {"text as data skipped", {{"public.text", "d:bytes"}, {"public.utf8-plain-text", "s:string"}}, {}, "string"},
      {"rtf as a string skipped", {{"public.rtf", "s:{\\rtf1}"}}, {}, "<none>"},
      {"every kind",
       {{"public.utf8-plain-text", "s:t"},
        {"public.rtf", "d:{\\rtf1 x}"},
        {"public.tiff", "d:TIFF"},
        {"com.compuserve.gif", "d:GIF"},
        {"public.jpeg", "d:JPEG"},
        {"public.png", "d:PNG"},
        {"public.html", "d:<p>"}},
       {"public.png", "public.jpeg", "com.compuserve.gif", "public.tiff", "public.rtf"},
       "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPasteboard(c.pasteboard);
    const ZSmartPtr<CYClipboard> taken = CYClipboard::create();
    const bool wrote = CYViewerClipboard::pasteboardToClipboard(taken.get());
    EXPECT_EQ(wrote, !c.types.empty() || c.text != "<none>");
    EXPECT_EQ(textOf(taken.get()), c.text);
    Strings nonText;
    for (const std::string& type : typesOf(taken.get())) {
      if (!CYClipboard::isTextType(zString(type).get())) nonText.push_back(type);
    }
    EXPECT_EQ(nonText, c.types);
  }
  setPasteboard({{"public.png", "d:PNG"}, {"public.rtf", "d:{\\rtf1 x}"}});
  const ZSmartPtr<CYClipboard> taken = CYClipboard::create();
  CYViewerClipboard::pasteboardToClipboard(taken.get());
  EXPECT_EQ(describe(taken->png().get()), "d:PNG");
  EXPECT_EQ(zUTF8(taken->rtf().get()), "{\\rtf1 x}");
}

// The clipboard keeps the bytes as they were when taken, whatever the
// program that put them there does with its data afterwards.
TEST_F(ViewerClipboardTest, ImagesAreTakenAsCopies) {
  const ZSmartPtr<ZMutableData> png = ZMutableData::create();
  png->appendBytes("PNG1", 4);
  UIPasteboard::generalPasteboard()->setItem({{zString("public.png"), png}});
  const ZSmartPtr<CYClipboard> taken = CYClipboard::create();
  ASSERT_TRUE(CYViewerClipboard::pasteboardToClipboard(taken.get()));
  png->mutableBytes()[3] = '2';
  EXPECT_EQ(describe(taken->png().get()), "d:PNG1");
}

// --- The user's send and fetch, and the remote side's request

TEST_F(ViewerClipboardTest, AManualSendTellsWhetherItWent) {
  struct Case {
    const char* name;
    Pairs pasteboard;
    int32_t result;
    Strings ops;
    const char* tooltip;
  } cases[] = {
      {"text", {{"public.utf8-plain-text", "s:manual"}}, 0, {"set"}, "Sending clipboard..."},
      {"empty pasteboard", {}, 0, {}, "Failed to send clipboard"},
      {"nothing usable", {{"public.html", "d:<p>"}}, 0, {}, "Failed to send clipboard"},
      {"refused", {{"public.utf8-plain-text", "s:manual"}}, -1, {"set"}, "Failed to send clipboard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_connection->calls.clear();
    m_connection->handOverResult = c.result;
    setPasteboard(c.pasteboard);
    clipboard()->sendClipboard(false);
    EXPECT_EQ(ops(), c.ops);
    EXPECT_EQ(tooltip(), c.tooltip);
  }
}

TEST_F(ViewerClipboardTest, ARemoteRequestIsAnsweredEvenEmptyWhileTheUserLetsTheClipboardsSync) {
  struct Case {
    bool available, enabled;
    Strings ops;
  } cases[] = {{true, true, {"set"}}, {false, false, {"set"}}, {false, true, {"set"}}, {true, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "available " << c.available << " enabled " << c.enabled);
    m_connection->calls.clear();
    setAutoSync(c.available, c.enabled);
    m_connection->requestClipboard().fire(m_connection.get(), nullptr);
    m_driver.pump();
    ASSERT_EQ(ops(), c.ops);
    if (c.ops.empty()) continue;
    EXPECT_TRUE(m_connection->calls[0].clipboard->isEmpty());
    EXPECT_EQ(tooltip(), "Sending clipboard...");
  }
}

TEST_F(ViewerClipboardTest, AManualFetchAsksForEverythingAndTellsWhenItCannot) {
  clipboard()->requestRemoteClipboard();
  ASSERT_EQ(ops(), Strings{"request"});
  EXPECT_FALSE(m_connection->calls[0].clipboard);
  EXPECT_EQ(tooltip(), "Requesting clipboard...");
  m_connection->requestResult = -1;
  clipboard()->requestRemoteClipboard();
  EXPECT_EQ(tooltip(), "Failed to receive clipboard");
}

TEST_F(ViewerClipboardTest, TheExtendedKeyboardsClipboardKeysSendAndFetch) {
  UIPasteboard::generalPasteboard()->setString(zString("typed").get());
  m_viewer->extKeyboardViewKeyPressed(m_viewer->extKeyboard(), zString("send_clipboard").get());
  ASSERT_EQ(ops(), Strings{"set"});
  EXPECT_EQ(textOf(m_connection->calls[0].clipboard.get()), "typed");
  m_viewer->extKeyboardViewKeyPressed(m_viewer->extKeyboard(), zString("get_clipboard").get());
  EXPECT_EQ(ops(), (Strings{"set", "request"}));
}

// --- The connection's events

TEST_F(ViewerClipboardTest, TheSendResultIsShownAsItIs) {
  m_connection->didSendClipboard().fire(m_connection.get(), ZResultValue(0));
  m_driver.pump();
  EXPECT_EQ(tooltip(), "Clipboard sent");
  m_connection->didSendClipboard().fire(m_connection.get(), ZResultValue(-1));
  m_driver.pump();
  EXPECT_EQ(tooltip(), "Failed to send clipboard");
}

TEST_F(ViewerClipboardTest, AReceivedClipboardReplacesThePasteboardAndIsNotSentBack) {
  setPasteboard({{"public.utf8-plain-text", "s:old"}});
  ticks(2);
  m_connection->calls.clear();
  m_connection->willReceiveClipboard().fire(m_connection.get());
  m_driver.pump();
  EXPECT_EQ(tooltip(), "Receiving clipboard...");
  m_driver.advance(3);
  EXPECT_TRUE(tooltipShown(m_viewer.get())) << "it stays until the clipboard came";

  const ZSmartPtr<CYClipboard> received = CYClipboard::create();
  received->setText(zString("from afar").get());
  received->setRTF(zString("{\\rtf1 far}").get());
  received->setPNG(dataOf("PNG").get());
  received->setBMP(dataOf("BM").get());
  received->setHTML(dataOf("<p>").get());
  m_connection->didReceiveClipboard().fire(m_connection.get(), received.get(), ZResultValue(0));
  m_driver.pump();
  EXPECT_EQ(pasteboardContents(), (Pairs{{"public.png", "d:PNG"},
                                         {"public.rtf", "s:{\\rtf1 far}"},
                                         {"public.utf8-plain-text", "s:from afar"},
                                         {"com.microsoft.bmp", "d:BM"}}));
  EXPECT_EQ(tooltip(), "Clipboard received");
  ticks(3);
  EXPECT_TRUE(m_connection->calls.empty());
}

// What the remote side sent but the pasteboard cannot take, or what failed
// to arrive, leaves the pasteboard as it was.
TEST_F(ViewerClipboardTest, ANothingUsableOrFailedClipboardLeavesThePasteboardAlone) {
  struct Case {
    const char* name;
    std::function<void(CYClipboard*)> fill;
    int32_t result;
    const char* tooltip;
  } cases[] = {
      {"failed", [](CYClipboard* c) { c->setText(zString("broken").get()); }, -1, "Failed to receive clipboard"},
      {"html only", [](CYClipboard* c) { c->setHTML(dataOf("<p>").get()); }, 0, "Clipboard received"},
      {"promises only", [](CYClipboard* c) { c->setText(nullptr); }, 0, "Clipboard received"},
      {"text not UTF-8",
       [](CYClipboard* c) { c->setItem(zString("public.utf8-plain-text").get(), dataOf("\xC3\x28").get()); }, 0,
       "Clipboard received"},
      {"rtf not UTF-8", [](CYClipboard* c) { c->setRTFData(dataOf("{\\rtf1 \xFF}").get()); }, 0, "Clipboard received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setPasteboard({{"public.utf8-plain-text", "s:mine"}});
    const int64_t count = UIPasteboard::generalPasteboard()->changeCount();
    const ZSmartPtr<CYClipboard> received = CYClipboard::create();
    c.fill(received.get());
    m_connection->didReceiveClipboard().fire(m_connection.get(), received.get(), ZResultValue(c.result));
    m_driver.pump();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->changeCount(), count);
    EXPECT_EQ(pasteboardContents(), (Pairs{{"public.utf8-plain-text", "s:mine"}}));
    EXPECT_EQ(tooltip(), c.tooltip);
  }
}

TEST_F(ViewerClipboardTest, PromisesAreAnsweredWithTheTypesWorthAskingFor) {
  struct Case {
    const char* name;
    std::function<void(CYClipboard*)> promise;
    Strings requested;
  } cases[] = {
      {"html and jpeg",
       [](CYClipboard* c) {
         c->setHTML(nullptr);
         c->setJPEG(nullptr);
         c->setBMP(nullptr);
       },
       {}},
      {"everything",
       [](CYClipboard* c) {
         for (const char* type : {"public.html", "com.microsoft.dib", "public.tiff", "com.microsoft.dibv5",
                                  "public.jpeg", "public.rtf", "com.compuserve.gif", "public.png"}) {
           c->setItem(zString(type).get(), nullptr);
         }
         c->setText(nullptr);
       },
       {"public.utf8-plain-text", "public.utf16-external-plain-text", "public.utf16-plain-text", "public.png",
        "com.compuserve.gif", "public.rtf", "public.tiff", "com.microsoft.dibv5", "com.microsoft.dib"}},
      {"UTF-16 text alone",
       [](CYClipboard* c) { c->setItem(zString("public.utf16-plain-text").get(), nullptr); },
       {"public.utf8-plain-text", "public.utf16-external-plain-text", "public.utf16-plain-text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_connection->calls.clear();
    clipboard()->requestRemoteClipboard();  // a tooltip that the answer hides or keeps
    m_connection->calls.clear();
    frames();
    ASSERT_TRUE(tooltipShown(m_viewer.get()));
    const ZSmartPtr<CYClipboard> promised = CYClipboard::create();
    c.promise(promised.get());
    m_connection->didReceiveClipboardPromises().fire(m_connection.get(), promised.get());
    m_driver.pump();
    if (c.requested.empty()) {
      EXPECT_TRUE(m_connection->calls.empty());
      m_driver.advance(0.5);
      EXPECT_FALSE(tooltipShown(m_viewer.get()));
      continue;
    }
    ASSERT_EQ(ops(), Strings{"request"});
    EXPECT_EQ(typesOf(m_connection->calls[0].clipboard.get()), c.requested);
    EXPECT_TRUE(m_connection->calls[0].clipboard->hasNoData());
  }
}

}  // namespace
}  // namespace viewerclipboard_test
