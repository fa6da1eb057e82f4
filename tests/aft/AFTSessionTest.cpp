// The file-copy session and manager without a server: the free-name rule,
// the date field, every received payload cut short at every length, the
// manager's numbering and routing, and its list under concurrent use.

#include <gtest/gtest.h>

#include "tests/aft/AFTTestSupport.h"
#include "tests/foundation/StreamTestSupport.h"

namespace aft_test {
namespace {

using fakerfb::Writer;
using Session = RFBAppleFileTransferSession;

struct UniqueCase {
  const char* wanted;
  std::vector<std::string> existing;
  const char* expected;
};

class UniqueName : public ::testing::TestWithParam<UniqueCase> {};

TEST_P(UniqueName, TheFirstFreeCandidateIsTaken) {
  TempFolder folder;
  for (const std::string& name : GetParam().existing) writeFile(folder / name, "", 0644, 1500000000);
  ZSmartPtr<ZString> result =
      rfbUniqueFilePath(ZFileManager::defaultManager().get(), zString(folder / GetParam().wanted).get());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->utf8String(), folder / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UniqueName,
    ::testing::Values(UniqueCase{"free.txt", {}, "free.txt"},
                      UniqueCase{"report.pdf", {"report.pdf", "report 1.pdf"}, "report 2.pdf"},
                      UniqueCase{"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 1.gz"},
                      UniqueCase{"README", {"README"}, "README 1"}, UniqueCase{"file.", {"file."}, "file 1."},
                      UniqueCase{".profile", {".profile"}, " 1.profile"},
                      UniqueCase{"Photos.cydownload", {"Photos.cydownload"}, "Photos 1.cydownload"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(AFTSession, ADanglingLinkTakesItsName) {
  TempFolder folder;
  fs::create_symlink(folder / "nowhere", folder / "item");
  ZSmartPtr<ZString> result = rfbUniqueFilePath(ZFileManager::defaultManager().get(), zString(folder / "item").get());
  EXPECT_EQ(result->utf8String(), folder / "item 1");
}

TEST(AFTSession, DateFieldsCountSecondsSince1904) {
  struct Case {
    double since1970;
    bool present;
    std::vector<uint8_t> field;
  };
  const std::vector<Case> cases = {
      {0, true, {0, 0, 0x7C, 0x25, 0xB0, 0x80, 0, 0}},
      {1.9, true, {0, 0, 0x7C, 0x25, 0xB0, 0x81, 0, 0}},
      {-2082844801.0, true, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1500000000, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1e10, true, {0, 0x02, 0xD0, 0x31, 0x94, 0x80, 0, 0}},
  };
  for (const Case& c : cases) {
    uint8_t field[8];
    rfbWriteFileTransferDate(field, c.since1970, c.present);
    EXPECT_EQ(std::vector<uint8_t>(field, field + 8), c.field) << c.since1970;
  }
  double seconds = -1;
  const uint8_t epoch[8] = {0, 0, 0x7C, 0x25, 0xB0, 0x80, 0x12, 0x34};
  ASSERT_TRUE(rfbReadFileTransferDate(epoch, &seconds));
  EXPECT_EQ(seconds, 0);
  const uint8_t missing[8] = {};
  EXPECT_FALSE(rfbReadFileTransferDate(missing, &seconds));
  const uint8_t beyond[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(rfbReadFileTransferDate(beyond, &seconds));
}

// The file-copy messages a writer put out: command and session of each.
std::vector<std::pair<uint16_t, uint32_t>> messagesOf(const std::string& bytes) {
  std::vector<std::pair<uint16_t, uint32_t>> list;
  for (size_t at = 0; at + 14 <= bytes.size();) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    const uint32_t length = b(2) << 24 | b(3) << 16 | b(4) << 8 | b(5);
    list.emplace_back(static_cast<uint16_t>(b(8) << 8 | b(9)), b(10) << 24 | b(11) << 16 | b(12) << 8 | b(13));
    at += 6 + length;
  }
  return list;
}

Bytes fileHead(uint8_t kind, const std::string& name, const std::string& target = "") {
  fakerfb::AFTItem head;
  head.kind = kind;
  head.name = name;
  head.linkTarget = target;
  head.mode = 0644;
  return fakerfb::encodeItemInfo(head);
}

struct TruncationCase {
  const char* name;
  bool transmitter;
  // Commands that come first, whole.
  std::vector<std::pair<uint16_t, Bytes>> before;
  uint16_t command;
  Bytes payload;
  // Cut to at least this length, the payload still holds what is read.
  size_t enough;
};

class TruncatedPayload : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(TruncatedPayload, EveryCutFailsTheSessionWithoutReadingPastIt) {
  const TruncationCase& c = GetParam();
  TempFolder local;
  for (size_t length = 0; length < c.payload.size(); ++length) {
    ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
    ZSmartPtr<RFBNetworkDest> writer(new RFBNetworkDest(output.get()));
    ZSmartPtr<RFBAppleFileTransferManager> manager(new RFBAppleFileTransferManager(writer.get(), nullptr));
    ZSmartPtr<Session> session = manager->createSession();
    if (c.transmitter) {
      session->startAsTransmitter(zString(local / "absent").get(), zString("/").get());
      session->senderThread()->join();
    } else {
      session->startAsReceiver(zString(local.path()).get(), zString("/x").get());
    }
    for (const auto& [command, payload] : c.before)
      session->handleCommand(command, ZData::createWithBytes(payload.data(), payload.size()).get());
    ASSERT_TRUE(manager->sessionWithID(0)) << length;
    // An exact-size copy, so a read past the cut is a read past the buffer.
    ZSmartPtr<ZData> cut = ZData::createWithBytes(c.payload.data(), length);
    session->handleCommand(c.command, cut.get());
    const bool failed = !manager->sessionWithID(0);
    EXPECT_EQ(failed, length < c.enough) << "cut to " << length;
    if (length < c.enough) {
      EXPECT_EQ(session->status(), Session::kStatusFailure);
      EXPECT_EQ(messagesOf(output->text()).back(), (std::pair<uint16_t, uint32_t>{Session::kSessionCancel, 0}));
      EXPECT_TRUE(folderNames(local.path()).empty()) << length;
    }
    manager->stopAllSessions();
  }
}

const Bytes kSessionInfoPayload = Writer().u32(1).u32(0).u32(0).u32(16).zeros(36).bytes;
const Bytes kZlibPiece = fakerfb::zlibStream(Bytes(40, 'q'), false);

INSTANTIATE_TEST_SUITE_P(
    Commands, TruncatedPayload,
    ::testing::Values(
        TruncationCase{"SessionInfo", false, {}, Session::kSessionInfo, kSessionInfoPayload, 16},
        TruncationCase{"ItemInfoFile", false, {{Session::kSessionInfo, kSessionInfoPayload}}, Session::kItemInfo,
                       fileHead(1, "name.txt"), 113},
        TruncationCase{"ItemInfoLink", false, {{Session::kSessionInfo, kSessionInfoPayload}}, Session::kItemInfo,
                       fileHead(3, "ln", "target/path"), 118},
        TruncationCase{"ItemData",
                       false,
                       {{Session::kSessionInfo, kSessionInfoPayload}, {Session::kItemInfo, fileHead(1, "f")}},
                       Session::kItemData,
                       Writer().u32(6).text("abcdef").bytes,
                       10},
        TruncationCase{"ItemDataCompressed",
                       false,
                       {{Session::kSessionInfo, kSessionInfoPayload}, {Session::kItemInfo, fileHead(1, "f")}},
                       Session::kItemDataCompressed,
                       Writer().u16(0).u32(40).u32(kZlibPiece.size()).raw(kZlibPiece.data(), kZlibPiece.size()).bytes,
                       10 + kZlibPiece.size()},
        TruncationCase{"SessionResult", true, {}, Session::kSessionResult, Writer().u16(0).u16(4).text("done").bytes,
                       8}),
    [](const auto& info) { return std::string(info.param.name); });

class AFTManager : public MainThreadTest {};

TEST_F(AFTManager, SessionsAreNumberedInOrderAndEmptyPathsSkipped) {
  TempFolder local;
  StateRecorder states;
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> writer(new RFBNetworkDest(output.get()));
  ZSmartPtr<RFBAppleFileTransferManager> manager(new RFBAppleFileTransferManager(writer.get(), zString("M").get()));
  states.only(manager->managerID());
  ZSmartPtr<ZMutableArray> paths = ZMutableArray::create();
  for (const char* path : {"", "/nowhere/a", "", "/nowhere/b"}) paths->addObject(zString(path).get());
  paths->addObject(ZNumber::numberWithInt(3).get());
  manager->startTransmitting(paths.get(), zString("/srv").get());
  ASSERT_TRUE(manager->sessionWithID(0));
  ASSERT_TRUE(manager->sessionWithID(1));
  EXPECT_FALSE(manager->sessionWithID(2));
  manager->sessionWithID(0)->senderThread()->join();
  manager->sessionWithID(1)->senderThread()->join();
  ASSERT_TRUE(runMainLoopUntil([&] { return states.records.size() >= 6; }));
  EXPECT_EQ(states.records[0].session, 0u);
  EXPECT_EQ(states.records[0].value("revealPath"), "/nowhere/a");
  EXPECT_EQ(states.records[0].value("name"), "a");
  EXPECT_EQ(states.states(1).front(), 0);
  EXPECT_EQ(states.states(1)[0], 0);

  // The server's result finishes a transmit with its status and message.
  const Bytes result = Writer().u16(7).u16(2).text("ok").bytes;
  manager->handleCommand(1, Session::kSessionResult, ZData::createWithBytes(result.data(), result.size()).get());
  EXPECT_FALSE(manager->sessionWithID(1));
  ASSERT_TRUE(states.waitFinal(1));
  EXPECT_EQ(states.final(1)->state, 4);
  EXPECT_EQ(states.final(1)->value("errorCode"), "7");
  EXPECT_EQ(states.final(1)->value("name"), "ok");
  EXPECT_FALSE(states.final(1)->has("revealPath"));
  // A message for a session that is gone goes nowhere.
  const size_t written = output->text().size();
  manager->handleCommand(1, 77, nullptr);
  manager->handleCommand(42, 77, nullptr);
  EXPECT_EQ(output->text().size(), written);
}

TEST_F(AFTManager, AReceiveWhoseRequestCannotBeSentStaysStarted) {
  StateRecorder states;
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> writer(new RFBNetworkDest(output.get()));
  ZSmartPtr<RFBAppleFileTransferManager> manager(new RFBAppleFileTransferManager(writer.get(), nullptr));
  states.only(manager->managerID());
  ZSmartPtr<ZMutableArray> paths = ZMutableArray::create();
  paths->addObject(zString("/" + std::string(65535, 'p')).get());
  paths->addObject(zString("/" + std::string(65534, 'p')).get());
  manager->startReceiving(paths.get(), zString("/tmp").get());
  EXPECT_TRUE(manager->hasSessions());
  // Only the second request fits.
  EXPECT_EQ(messagesOf(output->text()), (std::vector<std::pair<uint16_t, uint32_t>>{{Session::kReceiveRequest, 1}}));
  ASSERT_TRUE(runMainLoopUntil([&] { return states.records.size() == 2; }));
  EXPECT_EQ(states.states(0), std::vector<int32_t>{0});
}

// Sender threads report and finish while the session thread routes results
// and marks readiness, a supervisor stops sessions and the connection stops
// them all: the list and every lookup stay consistent.
TEST_F(AFTManager, TheListHoldsUnderConcurrentUse) {
  TempFolder local;
  for (int i = 0; i < 6; ++i) writeFile(local / ("f" + std::to_string(i)), pattern(70000, i), 0644, 1500000000);
  StateRecorder states;
  ZSmartPtr<RecordingOutputStream> output = RecordingOutputStream::create();
  ZSmartPtr<RFBNetworkDest> writer(new RFBNetworkDest(output.get()));
  ZSmartPtr<RFBAppleFileTransferManager> manager(new RFBAppleFileTransferManager(writer.get(), nullptr));
  states.only(manager->managerID());
  std::recursive_mutex connection;
  ZSmartPtr<ZMutableArray> paths = ZMutableArray::create();
  for (int i = 0; i < 6; ++i) paths->addObject(zString(local / ("f" + std::to_string(i))).get());
  std::atomic<bool> done{false};
  std::thread sessionThread([&] {
    const Bytes result = Writer().u16(0).u16(0).bytes;
    for (uint32_t round = 0; !done; ++round) {
      std::lock_guard lock(connection);
      manager->markFirstSessionReady();
      if (round % 7 == 0)
        manager->handleCommand(round % 12, Session::kSessionResult,
                               ZData::createWithBytes(result.data(), result.size()).get());
    }
  });
  std::thread supervisor([&] {
    for (uint32_t id = 0; id < 12 && !done; id += 2) {
      ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
      info->setObjectForKey(ZNumber::numberWithLongLong(static_cast<int64_t>(manager->managerID())).get(),
                            zString("managerID").get());
      info->setObjectForKey(ZNumber::numberWithUnsignedInt(id).get(), zString("sessionID").get());
      ZNotificationCenter::defaultCenter()->postNotification(zString(kCYFTSupervisorWantsToStopSession).get(),
                                                             nullptr, info.get());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  {
    std::lock_guard lock(connection);
    manager->startTransmitting(paths.get(), zString("/").get());
    manager->startTransmitting(paths.get(), zString("/").get());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(connection);
    manager->stopAllSessions();
  }
  done = true;
  sessionThread.join();
  supervisor.join();
  EXPECT_FALSE(manager->hasSessions());
  // Each session ends exactly once in the notifications, whoever ended it.
  ASSERT_TRUE(states.waitCount(12));
  runMainLoopUntil([] { return false; }, 0.2);
  std::map<uint32_t, int> finals;
  for (const StateRecord& r : states.records) finals[r.session] += r.state == 3 || r.state == 4;
  for (uint32_t id = 0; id < 12; ++id) EXPECT_EQ(finals[id], 1) << id;
}

}  // namespace
}  // namespace aft_test
