#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../foundation/StreamTestSupport.h"
#include "HTTPTestSupport.h"
#include "http/ZHTTPChunkedInputStream.h"
#include "http/ZHTTPMessage.h"
#include "network/ZBufferedInputStream.h"

namespace {

using http_test::bytes;
using http_test::text;

struct Fed {
  int32_t result = 0;
  uint64_t consumed = 0;
};

Fed feed(ZHTTPMessage* message, const std::string& input, bool headOnly = false) {
  Fed fed;
  fed.result = message->appendBytes(input.data(), input.size(), &fed.consumed, headOnly);
  return fed;
}

// Feeds the input in pieces of the given size, stopping at the first failure
// or when a piece is not taken whole; answers the last result and the total
// taken. A complete message takes no more.
Fed feedInPieces(ZHTTPMessage* message, const std::string& input, size_t piece) {
  Fed total;
  for (size_t at = 0; at < input.size(); at += piece) {
    const std::string part = input.substr(at, piece);
    const Fed fed = feed(message, part);
    total.consumed += fed.consumed;
    total.result = fed.result;
    if (fed.result < 0 || fed.consumed < part.size() || message->isComplete()) break;
  }
  return total;
}

const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";

TEST(ZHTTPMessageTest, ContentLengthBodyLeavesWhatFollows) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  const Fed fed = feed(message.get(), kHead + "abcXYZ");
  EXPECT_EQ(fed.result, 0);
  EXPECT_EQ(fed.consumed, kHead.size() + 3);
  EXPECT_TRUE(message->isComplete());
  EXPECT_EQ(message->kind(), ZHTTPMessage::Kind::kResponse);
  EXPECT_EQ(bytes(message->body().get()), "abc");
  EXPECT_EQ(message->statusCode(), 200);
  EXPECT_EQ(text(message->reasonPhrase().get()), "OK");
  EXPECT_EQ(text(message->version().get()), "HTTP/1.1");
}

// Each Set-Cookie field stays whole on its own: joined with the others, the
// comma of an Expires date could no longer be told from the join.
TEST(ZHTTPMessageTest, SetCookieFieldsAreKeptApart) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  const Fed fed = feed(message.get(),
                       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT\r\n"
                       "X-Other: x\r\nset-cookie:  b=2 \r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(fed.result, 0);
  EXPECT_EQ(message->setCookieValues(),
            (std::vector<std::string>{"a=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT", "b=2"}));
}

TEST(ZHTTPMessageTest, HeadOnlyStopsAtTheEmptyLine) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  const Fed fed = feed(message.get(), kHead + "abcXYZ", true);
  EXPECT_EQ(fed.result, 0);
  EXPECT_EQ(fed.consumed, kHead.size());
  EXPECT_TRUE(message->isHeadComplete());
  EXPECT_FALSE(message->isComplete());
  EXPECT_EQ(bytes(message->body().get()), "");
}

// Every framing gives the same message whatever the split of its bytes.
struct Framed {
  const char* name;
  std::string wire;
  bool endOfStream;  // the stream ends after the wire bytes
  std::string body;
  uint64_t consumed;
};

std::vector<Framed> framedCases() {
  const std::string chunked =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
      "4;ext=1\r\nWiki\r\n5 \r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nExpires: never\r\n\r\n";
  const std::string closeDelimited = "HTTP/1.0 200 OK\r\nServer: old\r\n\r\nuntil the end";
  const std::string lengthAndLF = "HTTP/1.1 200 OK\nContent-Length: 5\n\nhelloNEXT";
  return {
      {"chunked", chunked + "NEXT", false, "Wikipedia in\r\n\r\nchunks.", chunked.size()},
      {"close-delimited", closeDelimited, true, "until the end", closeDelimited.size()},
      {"length with bare LF", lengthAndLF, false, "hello", lengthAndLF.size() - 4},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\nNEXT", false, "", 27},
      {"not modified", "HTTP/1.1 304 Not Modified\r\nContent-Type: x\r\n\r\n", false, "", 46},
      {"switching", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n\x81\x05", false, "", 56},
      {"request without length", "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET", false, "", 27},
      {"request with length", "POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", false, "hi", 41},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, "", 38},
  };
}

TEST(ZHTTPMessageTest, ParsesEveryFramingInAnySplit) {
  for (const Framed& c : framedCases()) {
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, c.wire.size()}) {
      const bool isRequest = c.wire.rfind("HTTP/", 0) != 0;
      ZSmartPtr<ZHTTPMessage> message =
          isRequest ? ZHTTPMessage::createIncomingRequest() : ZHTTPMessage::createIncomingResponse();
      const Fed fed = feedInPieces(message.get(), c.wire, piece);
      ASSERT_EQ(fed.result, 0) << c.name << " in pieces of " << piece;
      EXPECT_EQ(fed.consumed, c.consumed) << c.name << " in pieces of " << piece;
      if (c.endOfStream) {
        EXPECT_FALSE(message->isComplete()) << c.name;
        EXPECT_EQ(message->appendEndOfStream(), 0) << c.name;
      }
      EXPECT_TRUE(message->isComplete()) << c.name << " in pieces of " << piece;
      EXPECT_EQ(bytes(message->body().get()), c.body) << c.name << " in pieces of " << piece;
    }
  }
}

TEST(ZHTTPMessageTest, ChunkTrailersAreDropped) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(feed(message.get(), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-T: 1\r\n\r\n").result, 0);
  EXPECT_TRUE(message->isComplete());
  EXPECT_EQ(message->header()->valueForField("X-T"), nullptr);
  EXPECT_EQ(message->framing(), ZHTTPMessage::Framing::kChunked);
}

// A body cut short is an error, never a complete message.
TEST(ZHTTPMessageTest, TruncatedBodiesAreErrors) {
  const char* cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabc",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n",
      "HTTP/1.1 200 OK\r\nContent-Len",
      "",
  };
  for (const char* wire : cases) {
    ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
    EXPECT_EQ(feed(message.get(), wire).result, 0) << wire;
    EXPECT_EQ(message->appendEndOfStream(), -103) << wire;
    EXPECT_FALSE(message->isComplete()) << wire;
  }
}

struct Hostile {
  const char* name;
  std::string wire;
  int32_t result;
};

std::vector<Hostile> hostileCases() {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  std::string manyFields = ok;
  while (manyFields.size() <= ZHTTPMessage::kMaximumHeadLength)
    manyFields += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  return {
      {"negative length", ok + "Content-Length: -1\r\n\r\n", -603},
      {"length over 32 bits", ok + "Content-Length: 4294967296\r\n\r\n", -603},
      {"overflowing length", ok + "Content-Length: 99999999999999999999999\r\n\r\n", -603},
      {"length with a letter", ok + "Content-Length: 12a\r\n\r\n", -1},
      {"two different lengths", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", -1},
      {"status without second blank", "HTTP/1.1 200\r\n\r\n", -1},
      {"empty start line", "\r\nHTTP/1.1 200 OK\r\n\r\n", -1},
      {"header without colon", ok + "NoColon\r\n\r\n", -1},
      {"folded line", ok + "A: b\r\n continued\r\n\r\n", -1},
      {"non-ASCII head", ok + "X: caf\xc3\xa9\r\n\r\n", -1},
      {"line over the cap", ok + "X: " + std::string(ZHTTPMessage::kMaximumLineLength, 'a') + "\r\n\r\n", -602},
      {"head over the cap", manyFields + "\r\n", -602},
      {"chunk size not hex", chunked + "zz\r\n", -1},
      {"empty chunk size", chunked + "\r\n", -1},
      {"chunk size over 32 bits", chunked + "100000000\r\n", -603},
      {"chunk size overflowing", chunked + "ffffffffffffffffffffffff\r\n", -603},
      {"chunk without its line end", chunked + "3\r\nabcX\r\n", -1},
      {"trailer over the cap", chunked + "0\r\n" + manyFields, -602},
  };
}

TEST(ZHTTPMessageTest, RefusesHostileInputInAnySplit) {
  for (const Hostile& c : hostileCases()) {
    for (size_t piece : {size_t{1}, size_t{5}, size_t{4096}, c.wire.size()}) {
      ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
      EXPECT_EQ(feedInPieces(message.get(), c.wire, piece).result, c.result) << c.name << " in pieces of " << piece;
      EXPECT_FALSE(message->isComplete()) << c.name;
    }
  }
}

TEST(ZHTTPMessageTest, ATransferCodingOtherThanChunkedMakesARequestMalformed) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingRequest();
  EXPECT_EQ(feed(message.get(), "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n").result, -1);
}

// The one framing rule every connection reads bodies by: what the head says,
// with answers that never carry a body ending at their head.
TEST(ZHTTPMessageTest, FramingFollowsTheHead) {
  using Framing = ZHTTPMessage::Framing;
  struct Case {
    const char* head;
    const char* method;
    Framing framing;
    int64_t length;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "GET", Framing::kChunked, -1},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n", "GET", Framing::kChunked, -1},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip,  CHUNKED \r\n", "GET", Framing::kChunked, -1},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\nContent-Length: 3\r\n", "GET", Framing::kUntilClose, -1},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n", "GET", Framing::kChunked, -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", "GET", Framing::kLength, 3},
      {"HTTP/1.1 200 OK\r\n", "GET", Framing::kUntilClose, -1},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n", "HEAD", Framing::kNone, -1},
      {"HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n", "GET", Framing::kNone, -1},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 3\r\n", "GET", Framing::kNone, -1},
      {"HTTP/1.1 103 Early Hints\r\nContent-Length: 3\r\n", "GET", Framing::kNone, -1},
      // Repeated fields count as the header answers them: the first spelling
      // received, its repeats joined.
      {"HTTP/1.1 200 OK\r\ncontent-length: 3\r\nContent-Length: 9\r\n", "GET", Framing::kLength, 3},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTRANSFER-ENCODING: chunked\r\n", "GET", Framing::kUntilClose, -1},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding: gzip\r\ntransfer-encoding: chunked\r\n", "GET", Framing::kChunked, -1},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
    message->setRequestMethod(zString(c.method).get());
    ASSERT_EQ(feed(message.get(), std::string(c.head) + "\r\n", true).result, 0) << c.head;
    EXPECT_EQ(message->framing(), c.framing) << c.head;
    EXPECT_EQ(message->contentLength(), c.length) << c.head;
    EXPECT_EQ(message->isComplete(), c.framing == Framing::kNone) << c.head;
    // The parser and the rule applied to its own header agree.
    Framing framing = Framing::kNone;
    int64_t length = 0;
    ASSERT_EQ(ZHTTPMessage::bodyFraming(message->header().get(), false, message->statusCode(),
                                        std::string_view(c.method) == "HEAD", &framing, &length),
              0)
        << c.head;
    EXPECT_EQ(framing, c.framing) << c.head;
    EXPECT_EQ(length, c.length) << c.head;
  }
}

TEST(ZHTTPMessageTest, ContentCodingIsReadInAnyLetterCase) {
  using Coding = ZHTTPMessage::ContentCoding;
  struct Case {
    const char* value;
    Coding coding;
  };
  const Case cases[] = {
      {nullptr, Coding::kIdentity},   {"", Coding::kIdentity},           {"identity", Coding::kIdentity},
      {"gzip", Coding::kGZip},        {"GZIP", Coding::kGZip},           {"x-gzip", Coding::kGZip},
      {"X-GZip", Coding::kGZip},      {"deflate", Coding::kDeflate},     {"Deflate", Coding::kDeflate},
      {" gzip ", Coding::kGZip},      {"identity, gzip", Coding::kGZip}, {"deflate, Identity", Coding::kDeflate},
      {"gzip, gzip", Coding::kOther}, {"deflate, gzip", Coding::kOther}, {"br", Coding::kOther},
      {"gzip;q=1", Coding::kOther},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
    if (c.value) header->addField(zString("content-encoding").get(), zString(c.value).get());
    EXPECT_EQ(ZHTTPMessage::contentCoding(header.get()), c.coding) << (c.value ? c.value : "(none)");
  }
}

TEST(ZHTTPMessageTest, LineCapHoldsInOnePiece) {
  ZSmartPtr<ZHTTPMessage> exact = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(feed(exact.get(), std::string(ZHTTPMessage::kMaximumLineLength, 'a')).result, 0);
  ZSmartPtr<ZHTTPMessage> over = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(feed(over.get(), std::string(ZHTTPMessage::kMaximumLineLength + 1, 'a')).result, -602);
}

TEST(ZHTTPMessageTest, ParsesStartLinesAndFields) {
  ZSmartPtr<ZHTTPMessage> response = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(feed(response.get(),
                 "HTTP/1.1 200 \r\r\ncontent-length: 0\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n"
                 "X-Spaced :  v  \r\n\r\n")
                .result,
            0);
  EXPECT_EQ(text(response->reasonPhrase().get()), "");
  EXPECT_TRUE(response->isComplete());
  EXPECT_EQ(text(response->header()->valueForField("set-cookie").get()), "a=1, b=2");
  EXPECT_EQ(text(response->header()->valueForField("X-Spaced ").get()), "v");

  ZSmartPtr<ZHTTPMessage> request = ZHTTPMessage::createIncomingRequest();
  EXPECT_EQ(feed(request.get(), "GET http://a.example/x?y HTTP/1.1\r\n\r\n").result, 0);
  EXPECT_EQ(text(request->method().get()), "GET");
  EXPECT_EQ(text(request->requestTarget().get()), "http://a.example/x?y");
  EXPECT_EQ(request->kind(), ZHTTPMessage::Kind::kRequest);
}

TEST(ZHTTPMessageTest, CompletedAndBuiltMessagesTakeNoBytes) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  ASSERT_EQ(feed(message.get(), "HTTP/1.1 204 No\r\n\r\n").result, 0);
  EXPECT_EQ(feed(message.get(), "x").result, -1);
  ZSmartPtr<ZHTTPMessage> built =
      ZHTTPMessage::createOutgoingRequest(zString("GET").get(), zString("/").get(), zString("HTTP/1.1").get());
  const Fed fed = feed(built.get(), "x");
  EXPECT_EQ(fed.result, -1);
  EXPECT_EQ(fed.consumed, 0u);
}

TEST(ZHTTPMessageTest, WritesHeadAndBodyInFieldOrder) {
  ZSmartPtr<ZHTTPMessage> message =
      ZHTTPMessage::createOutgoingRequest(zString("POST").get(), zString("/up").get(), zString("HTTP/1.1").get());
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Host").get(), zString("h").get());
  header->setField(zString("Authorization").get(), zString("Bearer t0ken").get());
  header->setContentLength(2);
  message->setHeader(header.get());
  message->setBody(http_test::data("ok").get());
  EXPECT_EQ(bytes(message->serialize().get()),
            "POST /up HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer t0ken\r\nContent-Length: 2\r\n\r\nok");
  const std::string shown = text(message->description().get());
  EXPECT_EQ(shown.find("t0ken"), std::string::npos) << shown;

  ZSmartPtr<ZHTTPMessage> response =
      ZHTTPMessage::createOutgoingResponse(404, zString("Not Found").get(), zString("HTTP/1.0").get());
  EXPECT_EQ(bytes(response->serialize().get()), "HTTP/1.0 404 Not Found\r\n\r\n");
}

TEST(ZHTTPMessageTest, DescriptionHidesTheValuesOfSecretQueryParameters) {
  struct Case {
    const char* target;
    const char* shown;
  };
  const Case cases[] = {
      {"/p?access_token=t0k", "/p?access_token=***"},
      {"/p?a=1&token=t0k&b=2", "/p?a=1&token=***&b=2"},
      {"/p?refresh_token=t0k&id_token=t0k&code=t0k", "/p?refresh_token=***&id_token=***&code=***"},
      {"/p?password=t0k&passwd=t0k&pwd=t0k", "/p?password=***&passwd=***&pwd=***"},
      {"/p?key=t0k&api_key=t0k&apikey=t0k", "/p?key=***&api_key=***&apikey=***"},
      {"/p?secret=t0k&client_secret=t0k&auth=t0k", "/p?secret=***&client_secret=***&auth=***"},
      {"/p?sig=t0k&signature=t0k&session=t0k&sessionid=t0k", "/p?sig=***&signature=***&session=***&sessionid=***"},
      // The server reads names without regard to case, and decoded.
      {"/p?ACCESS_TOKEN=t0k&Api_Key=t0k", "/p?ACCESS_TOKEN=***&Api_Key=***"},
      {"/p?access%5Ftoken=t0k&%74oken=t0k", "/p?access%5Ftoken=***&%74oken=***"},
      {"/p?token=a=t0k&&token=t0k", "/p?token=***&&token=***"},
      {"http://h/p?x=1&token=t0k", "http://h/p?x=1&token=***"},
      // Other names, no value, no query: shown as they are.
      {"/p?tokens=1&page=2&mykey=3", "/p?tokens=1&page=2&mykey=3"},
      {"/p?token&key", "/p?token&key"},
      {"/p?token=", "/p?token=***"},
      {"/token=t0k", "/token=t0k"},
      {"/p?", "/p?"},
      {"/p", "/p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ZSmartPtr<ZHTTPMessage> message =
        ZHTTPMessage::createOutgoingRequest(zString("GET").get(), zString(c.target).get(), zString("HTTP/1.1").get());
    EXPECT_EQ(text(message->description().get()), std::string("GET ") + c.shown + " HTTP/1.1\r\n\r\n");
    // What goes on the wire is untouched.
    EXPECT_EQ(bytes(message->serialize().get()), std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n");
  }
}

TEST(ZHTTPMessageTest, FieldsDifferingInCaseKeepTheirOwnValues) {
  ZSmartPtr<ZHTTPMessage> message =
      ZHTTPMessage::createOutgoingResponse(200, zString("OK").get(), zString("HTTP/1.1").get());
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Accept").get(), zString("a").get());
  header->setField(zString("accept").get(), zString("b").get());
  message->setHeader(header.get());
  EXPECT_EQ(bytes(message->serialize().get()), "HTTP/1.1 200 OK\r\nAccept: a\r\naccept: b\r\n\r\n");
}

TEST(ZHTTPMessageTest, ReceivedMessageWritesItselfOnlyOnceItsHeadIsIn) {
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(message->serialize(), nullptr);
  EXPECT_EQ(text(message->description().get()), "ZHTTPMessage");
  ASSERT_EQ(feed(message.get(), "HTTP/1.1 200 OK\r\nA: b\r\nContent-Length: 2\r\n\r\nhi").result, 0);
  EXPECT_EQ(bytes(message->serialize().get()), "HTTP/1.1 200 OK\r\nA: b\r\nContent-Length: 2\r\n\r\nhi");
}

TEST(ZHTTPMessageTest, ReadsAHeadFromAStreamAndLeavesTheBody) {
  ZSmartPtr<ScriptedInputStream> stream =
      ScriptedInputStream::create({{0, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"}});
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(message->readHeadFromStream(stream.get()), 0);
  EXPECT_TRUE(message->isHeadComplete());
  char rest[4] = {};
  uint64_t count = 0;
  EXPECT_EQ(stream->read(rest, 4, &count), 0);
  EXPECT_EQ(std::string(rest, count), "body");
}

TEST(ZHTTPMessageTest, ReadsWholeMessagesFromAStream) {
  struct Case {
    std::vector<ScriptedRead> reads;
    int32_t result;
    std::string body;
  };
  const Case cases[] = {
      {{{0, "HTTP/1.0 200 OK\r\n\r\nall of it"}, {-103, ""}}, 0, "all of it"},
      {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort"}, {-103, ""}}, -103, "short"},
      {{{0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n"}}, 0, "ab"},
      {{{0, "HTTP/1.1 200 OK\r\n"}, {-106, ""}}, -106, ""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ScriptedInputStream> stream = ScriptedInputStream::create(c.reads);
    ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
    EXPECT_EQ(message->readFromStream(stream.get()), c.result) << c.reads[0].bytes;
    EXPECT_EQ(bytes(message->body().get()), c.body);
  }
}

// Responses back to back on one connection, read through a buffer that stays
// with it: each head takes its own bytes only, the body that follows is read
// from the same stream, and the next response's bytes wait for the next head,
// wherever the arrivals break.
TEST(ZHTTPMessageTest, HeadsReadThroughABufferLeaveWhatFollowsInIt) {
  const std::string wire =
      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"
      "HTTP/1.1 204 No Content\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n";
  for (size_t cut = 0; cut <= wire.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ZSmartPtr<ScriptedInputStream> source =
        ScriptedInputStream::create({}, {{0, wire.substr(0, cut)}, {0, wire.substr(cut)}, {-103, ""}});
    ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());

    ZSmartPtr<ZHTTPMessage> first = ZHTTPMessage::createIncomingResponse();
    ASSERT_EQ(first->readHeadFromStream(stream.get()), 0);
    EXPECT_EQ(first->statusCode(), 200);
    EXPECT_FALSE(first->isComplete());
    char body[3] = {};
    uint64_t count = 0;
    ASSERT_EQ(stream->readFully(body, 3, &count), 0);
    EXPECT_EQ(std::string(body, count), "abc");

    ZSmartPtr<ZHTTPMessage> bodiless = ZHTTPMessage::createIncomingResponse();
    ASSERT_EQ(bodiless->readHeadFromStream(stream.get()), 0);
    EXPECT_EQ(bodiless->statusCode(), 204);
    EXPECT_TRUE(bodiless->isComplete());

    // As when read a byte at a time, an empty body ends the message.
    ZSmartPtr<ZHTTPMessage> empty = ZHTTPMessage::createIncomingResponse();
    ASSERT_EQ(empty->readHeadFromStream(stream.get()), 0);
    EXPECT_TRUE(empty->isComplete());

    ZSmartPtr<ZHTTPMessage> chunked = ZHTTPMessage::createIncomingResponse();
    ASSERT_EQ(chunked->readHeadFromStream(stream.get()), 0);
    EXPECT_EQ(chunked->framing(), ZHTTPMessage::Framing::kChunked);
    ZSmartPtr<ZHTTPChunkedInputStream> dechunked = ZHTTPChunkedInputStream::create();
    dechunked->setSourceStream(stream.get());
    char data[8] = {};
    EXPECT_EQ(dechunked->readFully(data, sizeof data, &count), -103);
    EXPECT_EQ(std::string(data, count), "z");

    ZSmartPtr<ZHTTPMessage> none = ZHTTPMessage::createIncomingResponse();
    EXPECT_EQ(none->readHeadFromStream(stream.get()), -103);
    // Each arrival is taken from the source in a read or two, not a byte at a
    // time.
    EXPECT_LE(source->readCalls(), 8) << "reads of the source";
  }
}

// Bytes the parser refuses stay in the buffer: they did arrive, which decides
// whether a request may be sent again.
TEST(ZHTTPMessageTest, RefusedHeadBytesStayInTheBuffer) {
  ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create({{0, "bogus\r\n"}});
  ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(message->readHeadFromStream(stream.get()), -1);
  EXPECT_EQ(stream->bufferedLength(), 7u);
}

TEST(ZHTTPMessageTest, ReadsWholeMessagesThroughABuffer) {
  struct Case {
    std::vector<ScriptedRead> reads;
    int32_t result;
    std::string body;
    std::string left;
  };
  const Case cases[] = {
      {{{0, "HTTP/1.0 200 OK\r\n\r\nall "}, {0, "of it"}, {-103, ""}}, 0, "all of it", ""},
      {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort"}, {-103, ""}}, -103, "short", ""},
      {{{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nabHTTP/1.1"}}, 0, "ab", "HTTP/1.1"},
      {{{0, "HTTP/1.1 200 OK\r\n"}, {-106, ""}}, -106, "", ""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ScriptedInputStream> source = ScriptedInputStream::create(c.reads);
    ZSmartPtr<ZBufferedInputStream> stream = ZBufferedInputStream::create(source.get());
    ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
    EXPECT_EQ(message->readFromStream(stream.get()), c.result) << c.reads[0].bytes;
    EXPECT_EQ(bytes(message->body().get()), c.body);
    uint64_t length = 0;
    const uint8_t* left = stream->bufferedBytes(&length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(left), length), c.left);
  }
}

}  // namespace
