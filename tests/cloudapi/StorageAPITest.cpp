// Every storage method, sent by the message in both dialects, against the
// loopback storage server.

#include <gtest/gtest.h>

#include <string>

#include "foundation/ZArray.h"
#include "http/ZCloudContentHash.h"
#include "tests/cloudapi/MessageTestSupport.h"
#include "tests/cloudserver/StorageServerSupport.h"

using namespace cloudapi_test;
using cloud_test::StorageServer;

namespace {

constexpr bool kCloud = true;
constexpr bool kDropbox = false;

class StorageAPI : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(m_server.ready()) << "the storage server did not start"; }

  bool cloud() const { return GetParam(); }
  std::string url(const std::string& method) const {
    return cloud() ? m_server.cloudMethodURL(method) : m_server.dropboxMethodURL(method);
  }
  // The store's token: Dropbox needs one, the cloud service relies on its
  // session cookie.
  const char* token() const { return cloud() ? nullptr : cloud_test::kDropboxToken; }

  std::shared_ptr<Completion> call(const std::string& method, const std::string& arguments, int32_t style,
                                   const std::string* upload = nullptr, ZSmartPtr<ZHTTPJSONMessage>* sent = nullptr) {
    const bool longPoll = method == "list_folder/longpoll";
    ZSmartPtr<ZHTTPJSONMessage> message =
        cloudapi_test::message(url(method), arguments, style, longPoll ? nullptr : token());
    EXPECT_EQ(message->isCloudService(), cloud());
    if (longPoll) message->setTimeout(300);
    if (upload) message->setUploadData(ZData::createWithBytes(upload->data(), upload->size()).get());
    std::shared_ptr<Completion> done = run(message.get());
    if (sent) *sent = message;
    return done;
  }
  std::shared_ptr<Completion> upload(const std::string& path, const std::string& bytes) {
    return call("upload",
                "{\"path\":" + cloud_test::jsonString(path) + ",\"mode\":{\".tag\":\"overwrite\"},\"mute\":true}",
                ZHTTPJSONMessage::kStyleUpload, &bytes);
  }
  std::shared_ptr<Completion> listFolder() {
    return call("list_folder", "{\"path\":\"\",\"recursive\":true,\"include_deleted\":true}",
                ZHTTPJSONMessage::kStyleCall);
  }
  std::shared_ptr<Completion> listContinue(const std::string& cursor) {
    return call("list_folder/continue", "{\"cursor\":" + cloud_test::jsonString(cursor) + "}",
                ZHTTPJSONMessage::kStyleCall);
  }
  // A refusal in the dialect's own terms.
  int32_t notFound() const {
    return cloud() ? cloud_test::kCloudStatusNotFound : ZHTTPJSONMessage::kStatusRequestFailed;
  }

  // "path_display" of every entry (".tag" and path, e.g. "deleted /a").
  static std::vector<std::string> entries(const Completion& done) {
    std::vector<std::string> result;
    const ZSmartPtr<ZDictionary> reply = done.dictionary();
    const ZSmartPtr<ZArray> list = reply ? reply->objectForKeyAs<ZArray>(zString("entries").get()) : nullptr;
    for (uint64_t index = 0; list && index < list->count(); ++index) {
      const ZSmartPtr<ZDictionary> entry = list->objectAtIndexAs<ZDictionary>(index);
      const ZSmartPtr<ZString> tag = entry->objectForKeyAs<ZString>(zString(".tag").get());
      const ZSmartPtr<ZString> path = entry->objectForKeyAs<ZString>(zString("path_display").get());
      result.push_back(std::string(tag ? tag->utf8String() : "?") + " " + (path ? path->utf8String() : "?"));
    }
    return result;
  }
  static bool hasMore(const Completion& done) {
    const ZSmartPtr<ZNumber> more = done.number("has_more");
    return more && more->boolValue();
  }

  StorageServer m_server;
};

TEST_P(StorageAPI, UploadDownloadAndContentHash) {
  // One byte over the 4 MiB block, so the hash covers two blocks.
  std::string content(ZCloudContentHasher::kBlockLength + 1, '\0');
  for (size_t index = 0; index < content.size(); ++index) content[index] = static_cast<char>(index * 31 + index / 7);
  auto stored = upload("/Folder/B\xc3\xa4r.bin", content);
  EXPECT_EQ(stored->status, 0);
  EXPECT_EQ(stored->error, 0);
  const std::string localHash =
      ZCloudContentHasher::create()->hashOfBytes(content.data(), content.size())->utf8String();
  EXPECT_EQ(stored->string("content_hash"), localHash);
  EXPECT_EQ(m_server.fileContents("/Folder/B\xc3\xa4r.bin"), content);
  EXPECT_TRUE(m_server.hasFolder("/Folder"));

  // Overwriting keeps one file.
  EXPECT_EQ(upload("/folder/b\xc3\xa4r.bin", "small")->status, 0);
  EXPECT_EQ(m_server.fileContents("/Folder/B\xc3\xa4r.bin"), "small");

  ZSmartPtr<ZHTTPJSONMessage> sent;
  auto downloaded =
      call("download", "{\"path\":\"/folder/B\xc3\xa4r.bin\"}", ZHTTPJSONMessage::kStyleDownload, nullptr, &sent);
  EXPECT_EQ(downloaded->status, 0);
  EXPECT_EQ(downloaded->error, 0);
  EXPECT_EQ(downloaded->string("path_display"), "/Folder/B\xc3\xa4r.bin");
  EXPECT_EQ(bytes(sent->responseData().get()), "small");
}

TEST_P(StorageAPI, DownloadOfAMissingFileIsRefused) {
  ZSmartPtr<ZHTTPJSONMessage> sent;
  auto done = call("download", "{\"path\":\"/nothing\"}", ZHTTPJSONMessage::kStyleDownload, nullptr, &sent);
  EXPECT_EQ(done->status, notFound());
  EXPECT_EQ(done->error, 0);
}

TEST_P(StorageAPI, DeleteAndCreateFolder) {
  auto created = call("create_folder", "{\"path\":\"/Docs\"}", ZHTTPJSONMessage::kStyleCall);
  EXPECT_EQ(created->status, 0);
  EXPECT_TRUE(m_server.hasFolder("/Docs"));
  EXPECT_NE(call("create_folder", "{\"path\":\"/docs\"}", ZHTTPJSONMessage::kStyleCall)->status, 0);

  ASSERT_TRUE(m_server.putFile("/Docs/a.txt", "a"));
  EXPECT_EQ(call("delete", "{\"path\":\"/Docs\"}", ZHTTPJSONMessage::kStyleCall)->status, 0);
  EXPECT_TRUE(m_server.paths().empty());

  // Deleting what is not there: the cloud service's own status, Dropbox's 409.
  auto absent = call("delete", "{\"path\":\"/Docs\"}", ZHTTPJSONMessage::kStyleCall);
  EXPECT_EQ(absent->status, notFound());
  EXPECT_EQ(absent->error, 0);
  EXPECT_TRUE(absent->dictionary()) << "the refusal's JSON is read";
}

TEST_P(StorageAPI, ListingInPagesAndContinuing) {
  ASSERT_TRUE(m_server.putFile("/a.txt", "a"));
  ASSERT_TRUE(m_server.putFile("/sub/b.txt", "b"));
  ASSERT_TRUE(m_server.putFile("/gone.txt", "g"));
  ASSERT_TRUE(m_server.removeItem("/gone.txt"));
  ASSERT_TRUE(m_server.setPageSize(2));

  std::vector<std::string> seen;
  auto page = listFolder();
  ASSERT_EQ(page->status, 0);
  int pages = 1;
  for (;;) {
    for (const std::string& entry : entries(*page)) seen.push_back(entry);
    if (!hasMore(*page)) break;
    page = listContinue(page->string("cursor"));
    ASSERT_EQ(page->status, 0);
    ++pages;
  }
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"deleted /gone.txt", "file /a.txt", "folder /sub", "file /sub/b.txt"}));

  // Changes after the cursor: another device's write and removal.
  const std::string cursor = page->string("cursor");
  ASSERT_TRUE(m_server.putFile("/new.txt", "n"));
  ASSERT_TRUE(m_server.removeItem("/a.txt"));
  auto changes = listContinue(cursor);
  EXPECT_EQ(entries(*changes), (std::vector<std::string>{"file /new.txt", "deleted /a.txt"}));
  EXPECT_FALSE(hasMore(*changes));
  EXPECT_TRUE(entries(*listContinue(changes->string("cursor"))).empty());
}

TEST_P(StorageAPI, UnknownCursorIsRefused) { EXPECT_NE(listContinue("no such cursor")->status, 0); }

TEST_P(StorageAPI, LongPollWaitsForAChange) {
  auto listed = listFolder();
  const std::string cursor = listed->string("cursor");
  ZSmartPtr<ZHTTPJSONMessage> poll =
      message(url("list_folder/longpoll"), "{\"cursor\":" + cloud_test::jsonString(cursor) + "}", 2);
  poll->setTimeout(300);
  std::shared_ptr<Completion> done = Completion::listenTo(poll.get());
  poll->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return m_server.waitingLongPolls() == 1; }));
  EXPECT_EQ(done->count, 0);
  ASSERT_TRUE(m_server.putFile("/from another device", "x"));
  ASSERT_TRUE(runMainLoopUntil([&] { return done->count > 0; }));
  EXPECT_EQ(done->status, 0);
  const ZSmartPtr<ZNumber> changes = done->number("changes");
  ASSERT_TRUE(changes);
  EXPECT_TRUE(changes->boolValue());
  EXPECT_FALSE(done->number("backoff"));
}

TEST_P(StorageAPI, LongPollBackoffWithoutChanges) {
  const std::string cursor = listFolder()->string("cursor");
  ASSERT_TRUE(m_server.setLongPollTimeout(0));
  ASSERT_TRUE(m_server.setBackoff(60));
  auto done = call("list_folder/longpoll", "{\"cursor\":" + cloud_test::jsonString(cursor) + "}", 2);
  EXPECT_EQ(done->status, 0);
  ASSERT_TRUE(done->number("changes"));
  EXPECT_FALSE(done->number("changes")->boolValue());
  ASSERT_TRUE(done->number("backoff"));
  EXPECT_EQ(done->number("backoff")->intValue(), 60);
}

TEST_P(StorageAPI, HostileEntriesArriveAsTheyAre) {
  ASSERT_TRUE(m_server.addHostileEntries("[" + StorageServer::hostileFileEntry("/..") + "," +
                                         StorageServer::hostileFileEntry("") + "," +
                                         StorageServer::hostileFileEntry("/a/../../x") + "]"));
  EXPECT_EQ(entries(*listFolder()), (std::vector<std::string>{"file /..", "file ", "file /a/../../x"}));
}

TEST_P(StorageAPI, InjectedFailures) {
  ASSERT_TRUE(m_server.injectHTTPError("list_folder", 500));
  auto failed = listFolder();
  EXPECT_EQ(failed->status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_EQ(failed->error, 0);
  EXPECT_EQ(listFolder()->status, 0) << "only the next call fails";

  ASSERT_TRUE(m_server.injectDrop("upload"));
  auto dropped = upload("/x", "x");
  EXPECT_LT(dropped->error, 0);
  EXPECT_EQ(dropped->status, ZHTTPJSONMessage::kStatusRequestFailed);

  ASSERT_TRUE(m_server.injectHTTPError("delete", 401, 1, "", std::string("{}"), "application/json"));
  EXPECT_EQ(call("delete", "{\"path\":\"/x\"}", 2)->status, ZHTTPJSONMessage::kStatusAuthenticationFailed);
  EXPECT_EQ(m_server.callCount("upload"), 1);
  EXPECT_EQ(m_server.callCount("list_folder"), 2);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, StorageAPI, ::testing::Values(kCloud, kDropbox),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Cloud" : "Dropbox");
                         });

class StorageServerChecks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_server.ready()); }
  StorageServer m_server;
};

TEST_F(StorageServerChecks, DropboxNeedsTheTokenExceptForTheLongPoll) {
  auto refused = run(message(m_server.dropboxMethodURL("list_folder"), "{\"path\":\"\"}", 2).get());
  EXPECT_EQ(refused->status, ZHTTPJSONMessage::kStatusAuthenticationFailed);
  auto wrong = run(message(m_server.dropboxMethodURL("list_folder"), "{\"path\":\"\"}", 2, "wrong").get());
  EXPECT_EQ(wrong->status, ZHTTPJSONMessage::kStatusAuthenticationFailed);

  auto listed = run(message(m_server.dropboxMethodURL("list_folder"), "{\"path\":\"\"}", 2, "test-token").get());
  ASSERT_EQ(listed->status, 0);
  ASSERT_TRUE(m_server.setLongPollTimeout(0));
  const std::string poll = "{\"cursor\":" + cloud_test::jsonString(listed->string("cursor")) + "}";
  // The long-poll must come without a token.
  EXPECT_EQ(run(message(m_server.dropboxMethodURL("list_folder/longpoll"), poll, 2, "test-token").get())->status,
            ZHTTPJSONMessage::kStatusBadRequest);
  EXPECT_EQ(run(message(m_server.dropboxMethodURL("list_folder/longpoll"), poll, 2).get())->status, 0);
}

TEST_F(StorageServerChecks, CloudSessionCookie) {
  ASSERT_TRUE(m_server.setSessionID("s1"));
  const std::string url = m_server.cloudMethodURL("list_folder");
  auto expired = run(message(url, "{\"path\":\"\"}", 2).get());
  EXPECT_EQ(expired->status, cloud_test::kCloudStatusSessionExpired);

  const ZSmartPtr<ZURL> target = ZURL::createWithString(zString(url).get());
  ZHTTPCookieManager::shared()->setCookiesFromFields({"sessionid=s1; Path=/"}, target.get());
  auto listed = run(message(url, "{\"path\":\"\"}", 2).get());
  ZHTTPCookieManager::shared()->setCookiesFromFields({"sessionid=; Path=/; Max-Age=0"}, target.get());
  EXPECT_EQ(listed->status, 0);
}

TEST_F(StorageServerChecks, InjectedCloudStatus) {
  ASSERT_TRUE(m_server.injectStatus("*", cloud_test::kCloudStatusSessionExpired, 2, "cloud"));
  EXPECT_EQ(run(message(m_server.cloudMethodURL("delete"), "{\"path\":\"/a\"}", 2).get())->status,
            cloud_test::kCloudStatusSessionExpired);
  // The Dropbox dialect is not affected by a cloud injection.
  EXPECT_EQ(
      run(message(m_server.dropboxMethodURL("create_folder"), "{\"path\":\"/a\"}", 2, "test-token").get())->status, 0);
  EXPECT_EQ(run(message(m_server.cloudMethodURL("upload"), "{\"path\":\"/b\"}", 0).get())->status,
            cloud_test::kCloudStatusSessionExpired);
  EXPECT_EQ(m_server.callLog(), (std::vector<std::string>{"delete", "create_folder", "upload"}));
}

TEST_F(StorageServerChecks, HeldCallGoesOnWhenReleased) {
  ASSERT_TRUE(m_server.holdCalls("upload", 2));
  const std::string arguments = "{\"path\":\"/held\",\"mode\":{\".tag\":\"overwrite\"},\"mute\":true}";
  ZSmartPtr<ZHTTPJSONMessage> kept = message(m_server.cloudMethodURL("upload"), arguments, 0);
  kept->setUploadData(ZData::createWithBytes("1", 1).get());
  ZSmartPtr<ZHTTPJSONMessage> cancelled = message(m_server.cloudMethodURL("upload"), arguments, 0);
  cancelled->setUploadData(ZData::createWithBytes("2", 1).get());
  std::shared_ptr<Completion> keptDone = Completion::listenTo(kept.get());
  std::shared_ptr<Completion> cancelledDone = Completion::listenTo(cancelled.get());
  kept->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return m_server.heldCalls() == 1; }));
  cancelled->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return m_server.heldCalls() == 2; }));
  cancelled->cancel();
  EXPECT_EQ(keptDone->count, 0);
  ASSERT_TRUE(m_server.releaseHeldCalls());
  ASSERT_TRUE(runMainLoopUntil([&] { return keptDone->count > 0; }));
  EXPECT_EQ(keptDone->status, 0);
  ZMainLoop::main()->runFor(0.3);
  EXPECT_EQ(cancelledDone->count, 0);
  EXPECT_EQ(keptDone->count, 1);
}

}  // namespace
