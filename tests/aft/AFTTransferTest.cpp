// File copies both ways against the scripted server's own file-copy side:
// the trees arrive whole with their modes and dates, names are made free,
// the notifications tell the states in order, a transmit waits for the
// sessions before it, stops cancel, stream encryption carries pieces larger
// than one frame, and a hostile server's items stay inside their folder.

#include <gtest/gtest.h>

#include "tests/aft/AFTTestSupport.h"
#include "tests/foundation/LogTestSupport.h"

namespace aft_test {
namespace {

using fakerfb::aft::kSessionCancel;

// Serves requests for paths below the server root until `sessions` requests
// were answered; SessionEnd waits until `release` is set when given.
TransferClient::Script serveTrees(const std::string& serverRoot, int sessions, fakerfb::AFTServeOptions options = {},
                           std::atomic<bool>* release = nullptr) {
  return [=](AFTLink& link) {
    for (int i = 0; i < sessions; ++i) {
      AFTMessage request;
      if (!link.next(&request)) return link.peer().fail("no ReceiveRequest");
      const std::string path = fakerfb::requestedPath(request);
      if (path.empty() || request.marker != 1) return link.peer().fail("bad ReceiveRequest");
      fakerfb::sendTree(link, request.session, serverRoot + path, options);
      while (release && !*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fakerfb::sendSessionEnd(link, request.session);
    }
  };
}

// Receives `sessions` transmits into the server folder and answers each.
TransferClient::Script receiveTrees(const std::string& serverFolder, std::vector<fakerfb::AFTReceived>* results,
                             int sessions = 1) {
  return [=](AFTLink& link) {
    for (int i = 0; i < sessions; ++i) {
      AFTMessage message;
      if (!link.next(&message)) return link.peer().fail("no SendRequest");
      fakerfb::AFTReceiver receiver(serverFolder, message.session);
      bool more = receiver.take(link.peer(), message);
      while (more && link.next(&message)) more = receiver.take(link.peer(), message);
      results->push_back(receiver.received());
      link.send(fakerfb::aft::kSessionResult, message.session, fakerfb::sessionResult(0, ""));
    }
  };
}

struct CopyCase {
  const char* name;
  bool compressed;
  bool encrypted;
};

class ReceiveTree : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ReceiveTree, TheLocalTreeEqualsTheServersWithProgressAndStates) {
  TempFolder server, local;
  makeSourceTree(server / "Users/mac/tree");
  std::atomic<bool> release{false};
  fakerfb::AFTServeOptions options;
  options.compress = GetParam().compressed;
  StateRecorder states;
  TransferClient client(serveTrees(server.path(), 1, options, &release), GetParam().encrypted);
  states.only(client.manager()->managerID());
  client.receive({"/Users/mac/tree"}, local.path());

  const uint64_t total = 65536 + 65537 + 12;
  const bool allWritten = runMainLoopUntil([&] {
    return !states.records.empty() && states.records.back().value("bytesSent") == std::to_string(total);
  });
  if (!allWritten) release = true;
  ASSERT_TRUE(allWritten);
  // Everything is written and the session has not ended: the container
  // holds the item and tells the progress of plain pieces.
  const std::string container = local / "tree.cydownload";
  EXPECT_TRUE(fs::is_directory(container));
  char fraction[16] = {};
  const ssize_t length =
      getxattr(container.c_str(), "user.com.apple.progress.fractionCompleted", fraction, sizeof fraction);
  if (GetParam().compressed) {
    EXPECT_LT(length, 0);
  } else {
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(fraction, "1.00");
  }
  release = true;
  ASSERT_TRUE(states.waitFinal(0));

  EXPECT_EQ(describe(local / "tree"), describe(server / "Users/mac/tree"));
  EXPECT_EQ(folderNames(local.path()), std::vector<std::string>{"tree"});
  const std::vector<int32_t> sequence = states.states(0);
  ASSERT_GE(sequence.size(), 4u);
  EXPECT_EQ(sequence.front(), 0);
  EXPECT_EQ(sequence.back(), 4);
  for (size_t i = 1; i + 1 < sequence.size(); ++i) EXPECT_EQ(sequence[i], 2) << i;
  const StateRecord& started = states.records.front();
  EXPECT_EQ(started.value("revealPath"), local / "tree");
  EXPECT_EQ(started.value("name"), "tree");
  EXPECT_EQ(started.value("serverName"), "Test Mac");
  EXPECT_EQ(started.value("isTransmitter"), "0");
  EXPECT_EQ(started.managerID, static_cast<int64_t>(client.manager()->managerID()));
  EXPECT_EQ(states.records[1].value("transmissionSize"), std::to_string(total));
  EXPECT_EQ(states.records[1].value("bytesSent"), "0");
  const StateRecord done = *states.final(0);
  EXPECT_EQ(done.value("errorCode"), "0");
  EXPECT_EQ(done.value("revealPath"), local / "tree");
  EXPECT_FALSE(done.has("name"));
  for (const StateRecord& r : states.records) EXPECT_TRUE(r.onMainThread);
  EXPECT_FALSE(client.hasSessions());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReceiveTree,
                         ::testing::Values(CopyCase{"Plain", false, false}, CopyCase{"Compressed", true, false},
                                           CopyCase{"Encrypted", false, true},
                                           CopyCase{"CompressedEncrypted", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class TransmitTree : public ::testing::TestWithParam<bool> {};

TEST_P(TransmitTree, TheServerTreeEqualsTheSourceAndTheLinkIsNotCounted) {
  TempFolder server, local;
  makeSourceTree(local / "tree");
  std::vector<fakerfb::AFTReceived> results;
  StateRecorder states;
  TransferClient client(receiveTrees(server.path(), &results), GetParam());
  states.only(client.manager()->managerID());
  client.transmit({local / "tree"}, "/Users/mac/Desktop");
  ASSERT_TRUE(states.waitFinal(0));
  ASSERT_TRUE(client.finish().empty());

  EXPECT_EQ(describe(server / "tree"), describe(local / "tree"));
  ASSERT_EQ(results.size(), 1u);
  const fakerfb::AFTReceived& got = results[0];
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(got.totalBytes, 65536u + 65537u + 12u);
  EXPECT_EQ(got.files, 4u);
  EXPECT_EQ(got.folders, 3u);
  int links = 0;
  for (const fakerfb::AFTItem& item : got.items) {
    if (item.kind != 3) continue;
    ++links;
    EXPECT_EQ(item.name, "to-exact");
    EXPECT_EQ(item.linkTarget, "../exact.bin");
    EXPECT_EQ(std::string(item.finderInfo.begin(), item.finderInfo.begin() + 8), "slnkrhap");
    EXPECT_EQ(item.finderInfo[8], 0x80);
  }
  EXPECT_EQ(links, 1);
  for (uint32_t piece : got.pieces) EXPECT_LE(piece, 65536u);
  EXPECT_EQ(states.states(0).front(), 0);
  EXPECT_EQ(states.states(0)[1], 1);
  EXPECT_EQ(states.states(0).back(), 4);
  EXPECT_EQ(states.final(0)->value("errorCode"), "0");
  EXPECT_EQ(states.records.front().value("isTransmitter"), "1");
}

INSTANTIATE_TEST_SUITE_P(Modes, TransmitTree, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Encrypted" : "Plain"); });

TEST(AFTTransfer, ATransmitSendsNoDataWhileAnEarlierReceiveIsListed) {
  TempFolder server, local;
  writeFile(server / "incoming.txt", "from the server", 0644, 1500000000);
  writeFile(local / "big.bin", pattern(200000, 3), 0644, 1500000000);
  std::vector<std::string> order;
  fakerfb::AFTReceived sent;
  auto script = [&](AFTLink& link) {
    AFTMessage request;
    if (!link.next(&request) || request.session != 0) return link.peer().fail("no ReceiveRequest of session 0");
    fakerfb::sendTree(link, 0, server / "incoming.txt");
    fakerfb::AFTReceiver receiver(server / "up", 1);
    fs::create_directory(server / "up");
    AFTMessage message;
    // Up to the head of the file with data.
    while (link.next(&message)) {
      receiver.take(link.peer(), message);
      order.push_back(std::to_string(message.command));
      if (message.command == fakerfb::aft::kItemInfo) break;
    }
    if (link.next(&message, 0.5)) order.push_back("early " + std::to_string(message.command));
    fakerfb::sendSessionEnd(link, 0);
    while (link.next(&message) && receiver.take(link.peer(), message)) {
    }
    sent = receiver.received();
    link.send(fakerfb::aft::kSessionResult, 1, fakerfb::sessionResult(0, ""));
  };
  StateRecorder states;
  TransferClient client(script);
  states.only(client.manager()->managerID());
  client.receive({"/incoming.txt"}, local.path());
  client.transmit({local / "big.bin"}, "/up");
  ASSERT_TRUE(states.waitFinal(0));
  ASSERT_TRUE(states.waitFinal(1));
  ASSERT_TRUE(client.finish().empty());
  EXPECT_EQ(order, (std::vector<std::string>{"2", "100", "101"}));
  EXPECT_EQ(fileText(local / "incoming.txt"), "from the server");
  EXPECT_EQ(fileText(server / "up/big.bin"), pattern(200000, 3));
  EXPECT_EQ(sent.pieces, (std::vector<uint32_t>{65536, 65536, 65536, 200000 - 3 * 65536}));
}

// Holds `sessions` receives open (SessionInfo and a first item sent) and
// notes which sessions the client cancelled.
TransferClient::Script holdOpen(const std::string& serverRoot, int sessions, std::vector<uint32_t>* cancelled) {
  return [=](AFTLink& link) {
    for (int i = 0; i < sessions; ++i) {
      AFTMessage request;
      if (!link.next(&request)) return link.peer().fail("no ReceiveRequest");
      fakerfb::sendTree(link, request.session, serverRoot + fakerfb::requestedPath(request));
    }
    AFTMessage message;
    while (static_cast<int>(cancelled->size()) < sessions && link.next(&message)) {
      if (message.command == kSessionCancel && message.payload.empty()) cancelled->push_back(message.session);
    }
  };
}

TEST(AFTTransfer, ASupervisorsStopRequestCancelsOnlyItsSession) {
  TempFolder server, local;
  writeFile(server / "one.bin", pattern(1000, 4), 0644, 1500000000);
  std::vector<uint32_t> cancelled;
  StateRecorder states;
  TransferClient client(holdOpen(server.path(), 1, &cancelled));
  states.only(client.manager()->managerID());
  client.receive({"/one.bin"}, local.path());
  ASSERT_TRUE(runMainLoopUntil([&] { return states.records.size() >= 3; }));
  ASSERT_TRUE(fs::exists(local / "one.bin.cydownload"));
  auto request = [&](int64_t managerID, uint32_t session) {
    ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
    info->setObjectForKey(ZNumber::numberWithLongLong(managerID).get(), zString("managerID").get());
    info->setObjectForKey(ZNumber::numberWithUnsignedInt(session).get(), zString("sessionID").get());
    ZNotificationCenter::defaultCenter()->postNotification(zString(kCYFTSupervisorWantsToStopSession).get(), nullptr,
                                                           info.get());
  };
  const auto managerID = static_cast<int64_t>(client.manager()->managerID());
  request(managerID + 8, 0);
  request(managerID, 7);
  EXPECT_TRUE(client.hasSessions());
  request(managerID, 0);
  ASSERT_TRUE(states.waitFinal(0));
  EXPECT_EQ(states.final(0)->state, 3);
  EXPECT_EQ(states.final(0)->value("errorCode"), "0");
  EXPECT_FALSE(client.hasSessions());
  EXPECT_FALSE(fs::exists(local / "one.bin.cydownload"));
  ASSERT_TRUE(client.finish().empty());
  EXPECT_EQ(cancelled, std::vector<uint32_t>{0});
}

TEST(AFTTransfer, StoppingWithThreeSessionsCancelsAndFailsEachOnce) {
  TempFolder server, local;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(server / name, name, 0644, 1500000000);
  std::vector<uint32_t> cancelled;
  StateRecorder states;
  TransferClient client(holdOpen(server.path(), 3, &cancelled));
  states.only(client.manager()->managerID());
  client.receive({"/a.txt", "/b.txt", "/c.txt"}, local.path());
  ASSERT_TRUE(runMainLoopUntil([&] {
    return fs::exists(local / "a.txt.cydownload") && fs::exists(local / "b.txt.cydownload") &&
           fs::exists(local / "c.txt.cydownload");
  }));
  client.stopAll();
  EXPECT_FALSE(client.hasSessions());
  ASSERT_TRUE(states.waitCount(3));
  for (uint32_t session : {0u, 1u, 2u}) {
    ASSERT_TRUE(states.final(session)) << session;
    EXPECT_EQ(states.final(session)->state, 3);
    EXPECT_EQ(states.final(session)->value("errorCode"), "0");
  }
  // Nothing more after the stop: one failure each.
  runMainLoopUntil([] { return false; }, 0.2);
  int failures = 0;
  for (const StateRecord& r : states.records) failures += r.state == 3;
  EXPECT_EQ(failures, 3);
  ASSERT_TRUE(client.finish().empty());
  EXPECT_EQ(cancelled, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_TRUE(folderNames(local.path()).empty());
}

// A received item whose name is taken ends under the first free name, which
// the finished state names.
struct NameCase {
  const char* served;
  std::vector<std::string> existing;
  const char* expected;
};

class FreeNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FreeNames, AReceivedItemTakesTheFirstFreeName) {
  TempFolder server, local;
  writeFile(server / GetParam().served, "new", 0644, 1500000000);
  for (const std::string& name : GetParam().existing) writeFile(local / name, "old", 0644, 1400000000);
  StateRecorder states;
  TransferClient client(serveTrees(server.path(), 1));
  states.only(client.manager()->managerID());
  client.receive({std::string("/") + GetParam().served}, local.path());
  ASSERT_TRUE(states.waitFinal(0));
  EXPECT_EQ(states.final(0)->state, 4);
  EXPECT_EQ(fileText(local / GetParam().expected), "new");
  EXPECT_EQ(states.final(0)->value("name"), GetParam().expected);
  EXPECT_EQ(states.final(0)->value("revealPath"), local / GetParam().expected);
  for (const std::string& name : GetParam().existing) EXPECT_EQ(fileText(local / name), "old");
}

INSTANTIATE_TEST_SUITE_P(Names, FreeNames,
                         ::testing::Values(NameCase{"report.pdf", {"report.pdf", "report 1.pdf"}, "report 2.pdf"},
                                           NameCase{"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 1.gz"},
                                           NameCase{".profile", {".profile"}, " 1.profile"}),
                         [](const auto& info) { return std::to_string(info.index); });

// What the hostile scripts send after SessionInfo, and how the session ends.
struct HostileCase {
  const char* name;
  std::function<void(AFTLink&, const std::string& outside)> items;
  int32_t state;
  const char* errorCode;
  // The script starts without the SessionInfo that creates the container.
  bool withoutSessionInfo = false;
};

fakerfb::AFTItem item(uint8_t kind, const std::string& name, uint32_t depth, uint64_t size = 0,
                      const std::string& target = "") {
  fakerfb::AFTItem head;
  head.linkTarget = target;
  head.kind = kind;
  head.name = name;
  head.depth = depth;
  head.size = size;
  head.mode = 0755;
  head.modified = 1500000000;
  return head;
}

void sendItem(AFTLink& link, const fakerfb::AFTItem& head) {
  link.send(fakerfb::aft::kItemInfo, 0, fakerfb::encodeItemInfo(head));
}

void sendData(AFTLink& link, const std::string& bytes) {
  link.send(fakerfb::aft::kItemData, 0, fakerfb::Writer().u32(bytes.size()).text(bytes).bytes);
}

// A file with its data, then the end of the session.
void sendLastFile(AFTLink& link, const std::string& name, uint32_t depth, const std::string& bytes) {
  sendItem(link, item(1, name, depth, bytes.size()));
  sendData(link, bytes);
  fakerfb::sendSessionEnd(link, 0);
}

constexpr uint32_t kInflatedLimit = RFBAppleFileTransferSession::kLargestInflatedPiece;

// A file of `size` zero bytes sent as one compressed piece, then the end.
void sendInflatedPiece(AFTLink& link, uint32_t size) {
  sendItem(link, item(1, "x", 0, size));
  const Bytes z = fakerfb::zlibStream(Bytes(size, 0), false);
  link.send(fakerfb::aft::kItemDataCompressed, 0,
            fakerfb::Writer().u16(0).u32(size).u32(z.size()).raw(z.data(), z.size()).bytes);
  fakerfb::sendSessionEnd(link, 0);
}

class HostileServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServer, ItemsStayInsideTheirFolderAndFailuresLeaveNothing) {
  TempFolder local, outside;
  writeFile(outside / "victim", "keep me", 0644, 1400000000);
  const std::string outsidePath = outside.path();
  const auto items = GetParam().items;
  bool cancelSeen = false;
  StateRecorder states;
  TransferClient client([&](AFTLink& link) {
    AFTMessage request;
    if (!link.next(&request)) return link.peer().fail("no ReceiveRequest");
    if (!GetParam().withoutSessionInfo)
      link.send(fakerfb::aft::kSessionInfo, 0, fakerfb::Writer().u32(1).u32(0).u32(0).u32(100).zeros(36).bytes);
    items(link, outsidePath);
    AFTMessage message;
    cancelSeen = link.next(&message, 2) && message.command == kSessionCancel;
  });
  states.only(client.manager()->managerID());
  client.receive({"/x"}, local.path());
  ASSERT_TRUE(states.waitFinal(0));
  ASSERT_TRUE(client.finish().empty());
  EXPECT_EQ(states.final(0)->state, GetParam().state);
  EXPECT_EQ(states.final(0)->value("errorCode"), GetParam().errorCode);
  EXPECT_EQ(cancelSeen, GetParam().state == 3);
  EXPECT_EQ(folderNames(outside.path()), std::vector<std::string>{"victim"});
  EXPECT_EQ(fileText(outside / "victim"), "keep me");
  if (GetParam().state == 3) {
    EXPECT_TRUE(folderNames(local.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, HostileServer,
    ::testing::Values(
        HostileCase{"LinkThenFolderOfTheSameName",
                    [](AFTLink& link, const std::string& outside) {
                      sendItem(link, item(2, "x", 0));
                      sendItem(link, item(3, "evil", 1, 0, outside));
                      sendItem(link, item(2, "evil", 1));
                      sendLastFile(link, "planted", 2, "evil");
                    },
                    3, "5"},
        HostileCase{"LinkThenFileOfTheSameName",
                    [](AFTLink& link, const std::string& outside) {
                      sendItem(link, item(2, "x", 0));
                      sendItem(link, item(3, "evil", 1, 0, outside + "/victim"));
                      sendLastFile(link, "evil", 1, "evil");
                    },
                    3, "5"},
        HostileCase{"DotDotName",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(2, "x", 0));
                      sendItem(link, item(1, "..", 1, 4));
                    },
                    3, "5"},
        HostileCase{"NameWithSlash",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(2, "x", 0));
                      sendItem(link, item(1, "../../victim", 1, 4));
                    },
                    3, "5"},
        HostileCase{"NameWithNul",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(1, std::string("x\0y", 3), 0, 4));
                    },
                    3, "5"},
        HostileCase{"EmptyName", [](AFTLink& link, const std::string&) { sendItem(link, item(1, "", 0)); }, 3, "5"},
        HostileCase{"DataLongerThanItsPayload",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(1, "x", 0, 4));
                      link.send(fakerfb::aft::kItemData, 0, fakerfb::Writer().u32(1000).text("abcd").bytes);
                    },
                    3, "5"},
        HostileCase{"InflatedSizeAboveTheLimit",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(1, "x", 0, 4));
                      link.send(fakerfb::aft::kItemDataCompressed, 0,
                                fakerfb::Writer().u16(0).u32(0xFFFFFFFF).u32(2).u16(0x789C).bytes);
                    },
                    3, "5"},
        // A piece that inflates to exactly the limit is written; one byte more
        // is refused before anything is inflated.
        HostileCase{"InflatedAtTheLimit",
                    [](AFTLink& link, const std::string&) { sendInflatedPiece(link, kInflatedLimit); }, 4, "0"},
        HostileCase{"InflatedOneAboveTheLimit",
                    [](AFTLink& link, const std::string&) { sendInflatedPiece(link, kInflatedLimit + 1); }, 3, "5"},
        HostileCase{"InflatedShortOfItsAnnouncedSize",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(1, "x", 0, 100));
                      const Bytes z = fakerfb::zlibStream(Bytes(10, 'z'), false);
                      link.send(fakerfb::aft::kItemDataCompressed, 0,
                                fakerfb::Writer().u16(0).u32(100).u32(z.size()).raw(z.data(), z.size()).bytes);
                    },
                    3, "5"},
        HostileCase{"UnknownCommand",
                    [](AFTLink& link, const std::string&) { link.send(77, 0, {}); }, 3, "5"},
        HostileCase{"ServerNoticeToAReceiver",
                    [](AFTLink& link, const std::string&) { link.send(300, 0, {}); }, 3, "5"},
        HostileCase{"SecondSessionInfo",
                    [](AFTLink& link, const std::string&) {
                      link.send(fakerfb::aft::kSessionInfo, 0, Bytes(52, 0));
                    },
                    3, "5"},
        HostileCase{"SessionEndBeforeSessionInfo",
                    [](AFTLink& link, const std::string&) { fakerfb::sendSessionEnd(link, 0); }, 3, "5", true},
        HostileCase{"DepthJumpLandsInTheCurrentFolder",
                    [](AFTLink& link, const std::string&) {
                      sendItem(link, item(2, "x", 0));
                      sendLastFile(link, "far", 6, "ok");
                    },
                    4, "0"},
        HostileCase{"IgnoredCommandsAndOtherSessions",
                    [](AFTLink& link, const std::string&) {
                      link.send(kSessionCancel, 0, {});
                      link.send(fakerfb::aft::kReceiveRequest, 0, {});
                      link.send(fakerfb::aft::kSendRequest, 0, {});
                      link.send(77, 9, {});
                      sendLastFile(link, "x", 0, "ok");
                    },
                    4, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AFTTransfer, ReceivedModesLoseSpecialBitsAndTheUmask) {
  TempFolder local;
  StateRecorder states;
  TransferClient client([](AFTLink& link) {
    AFTMessage request;
    link.next(&request);
    link.send(fakerfb::aft::kSessionInfo, 0, Bytes(52, 0));
    fakerfb::AFTItem folder = item(2, "x", 0);
    folder.mode = 07777;
    sendItem(link, folder);
    fakerfb::AFTItem file = item(1, "tool", 1, 2);
    file.mode = 06777;
    sendItem(link, file);
    sendData(link, "#!");
    fakerfb::sendSessionEnd(link, 0);
  });
  states.only(client.manager()->managerID());
  client.receive({"/x"}, local.path());
  ASSERT_TRUE(states.waitFinal(0));
  ASSERT_EQ(states.final(0)->state, 4);
  struct stat folderStat {}, fileStat {};
  ASSERT_EQ(stat((local / "x").c_str(), &folderStat), 0);
  ASSERT_EQ(stat((local / "x/tool").c_str(), &fileStat), 0);
  const uint32_t allowed = 0777 & ~umaskBits();
  EXPECT_EQ(folderStat.st_mode & 07777, allowed);
  EXPECT_EQ(fileStat.st_mode & 07777, allowed);
  EXPECT_EQ(fileStat.st_mtime, 1500000000);
}

TEST(AFTTransfer, PayloadNamesStayOutOfTheDefaultLog) {
  TempFolder server, local;
  fs::create_directories(server / "private-folder-4711");
  writeFile(server / "private-folder-4711/secret-name-4711.txt", "x", 0644, 1500000000);
  const std::string output = log_test::capturedStdout([&] {
    StateRecorder states;
    TransferClient client(serveTrees(server.path(), 1));
    states.only(client.manager()->managerID());
    client.receive({"/private-folder-4711"}, local.path());
    ASSERT_TRUE(states.waitFinal(0));
  });
  EXPECT_EQ(fileText(local / "private-folder-4711/secret-name-4711.txt"), "x");
  EXPECT_EQ(output.find("4711"), std::string::npos) << output;
  // Nor as the hex dump's characters.
  EXPECT_EQ(output.find("secret"), std::string::npos) << output;
}

}  // namespace
}  // namespace aft_test
