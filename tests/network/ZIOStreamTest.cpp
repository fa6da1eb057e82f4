#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IOLoopTestSupport.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZIOStream.h"
#include "network/ZIOUDPStream.h"
#include "network/ZSocketStream.h"
#include "tests/foundation/StreamTestSupport.h"
#include "tests/network/SocketTestSupport.h"

namespace {

// What the handlers of a test saw, filled on the loop's thread.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> data;
  std::vector<int32_t> results;
  std::vector<std::thread::id> threads;
  std::vector<ZSmartPtr<ZObject>> objects;

  void add(const ZData* bytes, int32_t result) {
    std::lock_guard lock(mutex);
    data.push_back(bytes ? std::string(reinterpret_cast<const char*>(bytes->bytes()), bytes->length()) : "(null)");
    results.push_back(result);
    threads.push_back(std::this_thread::get_id());
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return results.size();
  }
};

ZSmartPtr<ZIOStreamReadHandler> readHandler(Seen* seen) {
  return ZIOStreamReadHandler::createPlatform(
      nullptr, [seen](ZIOStream*, ZMutableData* data, int32_t result) { seen->add(data, result); });
}

ZSmartPtr<ZIOPlistMessageHandler> messageHandler(Seen* seen) {
  return ZIOPlistMessageHandler::createPlatform(nullptr, [seen](ZIOPlistStream*, ZObject* object, int32_t result) {
    std::lock_guard lock(seen->mutex);
    seen->objects.emplace_back(object);
    seen->results.push_back(result);
    seen->threads.push_back(std::this_thread::get_id());
  });
}

// A loop on its own thread and a loopback TCP connection: the near end is
// driven through the loop, the far end is written and read directly.
class ZIOStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectedPair pair = connectedPair(kZSocketFamilyIPv4);
    ASSERT_TRUE(pair.client && pair.server);
    m_near = pair.client;
    m_far = pair.server;
    m_farOut = ZSocketOutputStream::create(m_far.get());
    m_farIn = ZSocketInputStream::create(m_far.get());
  }
  // The loop stops before anything a test made goes: streams are dropped on
  // the loop's thread or after it has ended.
  void TearDown() override {
    m_thread.join();
    m_kept.clear();
  }
  template <class T>
  ZSmartPtr<T> keep(ZSmartPtr<T> object) {
    m_kept.emplace_back(object.get());
    return object;
  }

  void sendFar(const std::string& bytes) { ASSERT_EQ(m_farOut->write(bytes.data(), bytes.size()), 0); }
  std::string receiveFar(size_t length) {
    std::string bytes(length, '\0');
    uint64_t total = 0;
    EXPECT_EQ(m_farIn->readFully(bytes.data(), length, &total), 0);
    bytes.resize(total);
    return bytes;
  }

  ZSmartPtr<ZIOLoop> m_loop = createIOLoop();
  LoopThread m_thread{m_loop.get()};
  ZSmartPtr<ZSocket> m_near;
  ZSmartPtr<ZSocket> m_far;
  ZSmartPtr<ZSocketOutputStream> m_farOut;
  ZSmartPtr<ZSocketInputStream> m_farIn;
  std::vector<ZSmartPtr<ZObject>> m_kept;
};

TEST_F(ZIOStreamTest, ExactBytesArrivingInTwoSegmentsReachTheHandlerOnce) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen seen;
  stream->readBytes(4, readHandler(&seen).get(), nullptr);
  sendFar("ab");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(seen.count(), 0u);
  sendFar("cdef");
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  // What follows stays for the next read.
  stream->readBytes(2, readHandler(&seen).get(), nullptr);
  ASSERT_TRUE(eventually([&] { return seen.count() == 2; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.data, (std::vector<std::string>{"abcd", "ef"}));
  EXPECT_EQ(seen.results, (std::vector<int32_t>{0, 0}));
  for (const std::thread::id id : seen.threads) EXPECT_EQ(id, m_thread.id());
  EXPECT_EQ(stream->socket().get(), m_near.get());
}

// Asking for more while a read is outstanding keeps what it has read so far.
TEST_F(ZIOStreamTest, ExtendingAnOutstandingReadKeepsItsBytes) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen first;
  Seen extended;
  stream->readBytes(4, readHandler(&first).get(), nullptr);
  sendFar("ab");
  ASSERT_TRUE(eventually([&] { return m_near->bytesAvailable() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stream->readBytes(2, readHandler(&extended).get(), nullptr);
  sendFar("cdef");
  ASSERT_TRUE(eventually([&] { return extended.count() == 1; }));
  EXPECT_EQ(first.count(), 0u) << "the handler was replaced";
  std::lock_guard lock(extended.mutex);
  EXPECT_EQ(extended.data[0], "abcdef");
}

TEST_F(ZIOStreamTest, BytesAlreadyThereAreReadOnTheLoopsThreadNotInsideTheCaller) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  sendFar("ready");
  ASSERT_EQ(m_near->waitReadable(5), 0);
  Seen seen;
  stream->readBytes(5, readHandler(&seen).get(), nullptr);
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.data[0], "ready");
  EXPECT_EQ(seen.threads[0], m_thread.id());
}

TEST_F(ZIOStreamTest, ChunksOfAtMost32KiBThenTheEnd) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen done;
  std::mutex mutex;
  std::string received;
  uint64_t largest = 0;
  ZSmartPtr<ZIOStreamReadHandler> chunk =
      ZIOStreamReadHandler::createPlatform(nullptr, [&](ZIOStream*, ZMutableData* data, int32_t result) {
        std::lock_guard lock(mutex);
        EXPECT_EQ(result, 0);
        received.append(reinterpret_cast<const char*>(data->bytes()), data->length());
        largest = std::max(largest, data->length());
      });
  std::string burst(100'000, '\0');
  for (size_t index = 0; index < burst.size(); ++index) burst[index] = static_cast<char>(index * 7);
  stream->readBytes(static_cast<int64_t>(burst.size()), readHandler(&done).get(), chunk.get());
  sendFar(burst);
  ASSERT_TRUE(eventually([&] { return done.count() == 1; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(done.data[0], "(null)");
  EXPECT_EQ(done.results[0], 0);
  EXPECT_TRUE(received == burst);
  EXPECT_LE(largest, ZIOStream::kBufferCapacity);
}

TEST_F(ZIOStreamTest, TheEndOfThePeerFailsAnUnfinishedRead) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen seen;
  stream->readBytes(10, readHandler(&seen).get(), nullptr);
  sendFar("short");
  m_far->cancel();
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.data[0], "(null)");
  EXPECT_EQ(seen.results[0], -103);
}

TEST_F(ZIOStreamTest, WritesCompleteOnTheLoopsThread) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen seen;
  ZSmartPtr<ZIOStreamWriteCompletion> completion =
      ZIOStreamWriteCompletion::createPlatform(nullptr, [&](ZIOStream*, int32_t result) { seen.add(nullptr, result); });
  const std::string message = "hello, far end";
  EXPECT_EQ(stream->writeBytes(message.data(), message.size(), completion.get()), 0);
  EXPECT_EQ(receiveFar(message.size()), message);
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.results[0], 0);
  EXPECT_EQ(seen.threads[0], m_thread.id());
}

TEST_F(ZIOStreamTest, CloseStopsAPendingRead) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen seen;
  stream->readBytes(4, readHandler(&seen).get(), nullptr);
  stream->close();
  sendFar("late");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(seen.count(), 0u);
  EXPECT_EQ(m_loop->sourceCount(), 0);
  // Usable again afterwards.
  stream->readBytes(4, readHandler(&seen).get(), nullptr);
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.data[0], "late");
}

TEST_F(ZIOStreamTest, AStreamWithoutADescriptorIsPolled) {
  ZSmartPtr<ScriptedInputStream> input = ScriptedInputStream::create();
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::createWithStreams(m_loop.get(), input.get(), nullptr, "scripted"));
  Seen seen;
  stream->readBytes(6, readHandler(&seen).get(), nullptr);
  input->arrive({0, "pol"});
  input->arrive({0, "led"});
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.data[0], "polled");
  EXPECT_EQ(stream->socket(), nullptr);
  EXPECT_EQ(stream->writeBytes("x", 1, nullptr), -7) << "the output cannot write asynchronously";
}

TEST_F(ZIOStreamTest, ReadingNothingCompletesAtOnce) {
  ZSmartPtr<ZIOStream> stream = keep(ZIOStream::create(m_loop.get(), m_near.get(), "test"));
  Seen seen;
  stream->readBytes(0, readHandler(&seen).get(), nullptr);
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.data[0], "");
  EXPECT_EQ(seen.results[0], 0);
}

// --- Property-list messages.

class ZIOPlistStreamTest : public ZIOStreamTest {
 protected:
  ZSmartPtr<ZIOPlistStream> plistStream(ZSocket* socket) {
    return keep(ZIOPlistStream::create(m_loop.get(), ZSocketInputStream::create(socket).get(),
                                       ZSocketOutputStream::create(socket).get(), "plist"));
  }
  // A message the far end writes by hand.
  void sendFarMessage(uint32_t length, const std::string& body) {
    std::string header(4, '\0');
    for (int index = 0; index < 4; ++index) header[index] = static_cast<char>(length >> (8 * index));
    sendFar(header + body);
  }
  static std::string plistBytes(ZObject* object) {
    ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(object);
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
  }
};

ZSmartPtr<ZObject> largeMessage(const char* from, size_t size) {
  ZSmartPtr<ZMutableData> blob = ZMutableData::createWithLength(size);
  for (size_t index = 0; index < size; ++index) blob->mutableBytes()[index] = static_cast<uint8_t>(index * 13 + 1);
  ZSmartPtr<ZMutableDictionary> message = ZMutableDictionary::create();
  message->setObjectForKey(static_cast<ZObject*>(zString(from).get()), static_cast<ZObject*>(zString("from").get()));
  message->setObjectForKey(static_cast<ZObject*>(blob.get()), static_cast<ZObject*>(zString("blob").get()));
  message->setObjectForKey(static_cast<ZObject*>(ZNumber::numberWithLongLong(static_cast<int64_t>(size)).get()),
                           static_cast<ZObject*>(zString("size").get()));
  return message;
}

TEST_F(ZIOPlistStreamTest, LargeMessagesTravelBothWays) {
  ZSmartPtr<ZIOPlistStream> near = plistStream(m_near.get());
  ZSmartPtr<ZIOPlistStream> far = plistStream(m_far.get());
  const ZSmartPtr<ZObject> toFar = largeMessage("near", 300'000);
  const ZSmartPtr<ZObject> toNear = largeMessage("far", 310'000);
  Seen atNear;
  Seen atFar;
  Seen sent;
  ZSmartPtr<ZIOPlistSendCompletion> completion = ZIOPlistSendCompletion::createPlatform(
      nullptr, [&](ZIOPlistStream*, int32_t result) { sent.add(nullptr, result); });
  near->setMessageHandler(messageHandler(&atNear).get());
  far->setMessageHandler(messageHandler(&atFar).get());
  near->sendMessage(toFar.get(), completion.get());
  far->sendMessage(toNear.get(), completion.get());
  ASSERT_TRUE(eventually([&] { return atNear.count() == 1 && atFar.count() == 1 && sent.count() == 2; }, 20));
  EXPECT_EQ(atFar.results[0], 0);
  EXPECT_EQ(atNear.results[0], 0);
  EXPECT_TRUE(ZObject::isEqualObjects(atFar.objects[0].get(), toFar.get()));
  EXPECT_TRUE(ZObject::isEqualObjects(atNear.objects[0].get(), toNear.get()));
  EXPECT_EQ(sent.results, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(atNear.threads[0], m_thread.id());
  EXPECT_EQ(near->socket().get(), m_near.get());
  near->close();
  far->close();
}

TEST_F(ZIOPlistStreamTest, AMessageWithoutObjectIsFourZeroBytes) {
  ZSmartPtr<ZIOPlistStream> near = plistStream(m_near.get());
  near->sendMessage(nullptr, nullptr);
  EXPECT_EQ(receiveFar(4), std::string(4, '\0'));
  near->close();
}

// A message that is no property list is reported and skipped; the next one
// comes through.
TEST_F(ZIOPlistStreamTest, UnreadableBodiesAreReportedAndTheStreamGoesOn) {
  ZSmartPtr<ZIOPlistStream> near = plistStream(m_near.get());
  Seen seen;
  ZSmartPtr<ZIOPlistMessageHandler> handler = messageHandler(&seen);
  sendFarMessage(0, "");
  sendFarMessage(5, "bogus");
  const ZSmartPtr<ZString> valid = zString("valid");
  sendFarMessage(static_cast<uint32_t>(plistBytes(valid.get()).size()), plistBytes(valid.get()));
  for (size_t expected = 1; expected <= 3; ++expected) {
    near->setMessageHandler(handler.get());
    ASSERT_TRUE(eventually([&] { return seen.count() == expected; }));
  }
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.results, (std::vector<int32_t>{-1, -1, 0}));
  EXPECT_EQ(seen.objects[0], nullptr);
  EXPECT_EQ(seen.objects[1], nullptr);
  EXPECT_TRUE(ZObject::isEqualObjects(seen.objects[2].get(), valid.get()));
}

// However long a peer says its message is, nothing beyond the maximum is
// read or allocated: the stream is closed with -1.
TEST_F(ZIOPlistStreamTest, AMessageLongerThanTheMaximumIsRefused) {
  ZSmartPtr<ZIOPlistStream> near = plistStream(m_near.get());
  EXPECT_EQ(near->maximumMessageLength(), ZIOPlistStream::kDefaultMaximumMessageLength);
  EXPECT_EQ(ZIOPlistStream::kDefaultMaximumMessageLength, 16 * 1024 * 1024);
  Seen seen;
  for (const uint32_t announced : {uint32_t{0xFFFFFFFF}, uint32_t{16 * 1024 * 1024 + 1}}) {
    near->setMessageHandler(messageHandler(&seen).get());
    sendFarMessage(announced, "not that much");
    ASSERT_TRUE(eventually([&] { return seen.count() == (announced == 0xFFFFFFFF ? 1u : 2u); }));
    // The rest of the refused message is skipped with it.
    uint64_t count = 0;
    char rest[64];
    while (m_near->receive(rest, sizeof rest, &count, nullptr) == 0) {
    }
  }
  EXPECT_EQ(m_loop->sourceCount(), 0) << "closed";
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.results, (std::vector<int32_t>{-1, -1}));

  // A smaller maximum of the owner's choice.
  near->setMaximumMessageLength(8);
  EXPECT_EQ(near->maximumMessageLength(), 8);
}

TEST_F(ZIOPlistStreamTest, ALostConnectionEndsTheWaitForAMessage) {
  ZSmartPtr<ZIOPlistStream> near = plistStream(m_near.get());
  Seen seen;
  near->setMessageHandler(messageHandler(&seen).get());
  sendFar("\x01\x00");
  m_far->cancel();
  ASSERT_TRUE(eventually([&] { return seen.count() == 1; }));
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.results[0], -103);
  EXPECT_EQ(seen.objects[0], nullptr);
}

TEST_F(ZIOPlistStreamTest, AnObjectThePropertyListWriterRefusesIsNotSent) {
  ZSmartPtr<ZIOPlistStream> near = plistStream(m_near.get());
  Seen sent;
  ZSmartPtr<ZIOPlistSendCompletion> completion = ZIOPlistSendCompletion::createPlatform(
      nullptr, [&](ZIOPlistStream*, int32_t result) { sent.add(nullptr, result); });
  near->sendMessage(m_loop.get(), completion.get());
  ASSERT_TRUE(eventually([&] { return sent.count() == 1; }));
  std::lock_guard lock(sent.mutex);
  EXPECT_EQ(sent.results[0], -1);
  EXPECT_EQ(sent.threads[0], m_thread.id());
  EXPECT_EQ(m_near->bytesUnsent(), 0);
}

// --- Datagrams.

class ZIOUDPStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (ZSmartPtr<ZSocket>* socket : {&m_a, &m_b}) {
      *socket = loopbackEndpoint(kZSocketFamilyIPv4, 0)->createBoundUDPSocket();
      ASSERT_TRUE(*socket);
    }
  }

  struct Datagrams {
    std::mutex mutex;
    std::vector<std::string> bytes;
    std::vector<std::string> senders;
    std::vector<int32_t> results;
    size_t count() {
      std::lock_guard lock(mutex);
      return results.size();
    }
  };
  // A delegate that asks for more as long as told to.
  ZSmartPtr<ZIOUDPDatagramDelegate> delegate(Datagrams* seen, bool wantsMore) {
    return ZIOUDPDatagramDelegate::createPlatform(
        nullptr,
        [this, seen, wantsMore](ZIOUDPStream* stream, ZSocketEndpoint* sender, ZMutableData* data, int32_t result) {
          {
            std::lock_guard lock(seen->mutex);
            seen->bytes.push_back(data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length())
                                       : "(null)");
            seen->senders.push_back(sender ? zUTF8(sender->description().get()) : "(null)");
            seen->results.push_back(result);
          }
          if (wantsMore) stream->startReading(m_loop.get(), m_delegate.get());
        });
  }

  ZSmartPtr<ZIOLoop> m_loop = createIOLoop();
  ZSmartPtr<ZSocket> m_a;
  ZSmartPtr<ZSocket> m_b;
  ZSmartPtr<ZIOUDPDatagramDelegate> m_delegate;
};

TEST_F(ZIOUDPStreamTest, ADelegateThatAsksForNoMoreGetsOneDatagram) {
  ZSmartPtr<ZIOUDPStream> receiver = ZIOUDPStream::create(m_b.get());
  ZSmartPtr<ZIOUDPStream> sender = ZIOUDPStream::create(m_a.get());
  Datagrams seen;
  m_delegate = delegate(&seen, false);
  ASSERT_EQ(receiver->startReading(m_loop.get(), m_delegate.get()), 0);
  EXPECT_EQ(sender->sendTo("one", 3, m_b->localEndpoint().get(), nullptr), 0);
  EXPECT_EQ(sender->sendTo("two", 3, m_b->localEndpoint().get(), nullptr), 0);
  ASSERT_EQ(m_b->waitReadable(5), 0);
  m_loop->run(0.05);
  EXPECT_EQ(seen.count(), 1u);
  EXPECT_EQ(m_loop->sourceCount(), 0) << "no more wanted: the registration is gone";
  EXPECT_EQ(seen.bytes[0], "one");
  EXPECT_EQ(seen.senders[0], zUTF8(m_a->localEndpoint()->description().get()));
  // Asking again delivers the next one.
  ASSERT_EQ(receiver->startReading(m_loop.get(), m_delegate.get()), 0);
  m_loop->run(0.05);
  EXPECT_EQ(seen.bytes, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ZIOUDPStreamTest, ADelegateThatAsksForMoreGetsEveryDatagramEmptyOnesIncluded) {
  ZSmartPtr<ZIOUDPStream> receiver = ZIOUDPStream::create(m_b.get());
  Datagrams seen;
  m_delegate = delegate(&seen, true);
  ASSERT_EQ(receiver->startReading(m_loop.get(), m_delegate.get()), 0);
  for (const char* datagram : {"first", "", "third"}) {
    uint64_t sent = 0;
    ASSERT_EQ(m_a->send(datagram, std::strlen(datagram), &sent, m_b->localEndpoint().get()), 0);
  }
  ASSERT_EQ(m_b->waitReadable(5), 0);
  m_loop->run(0.05);
  EXPECT_EQ(seen.bytes, (std::vector<std::string>{"first", "", "third"}));
  EXPECT_EQ(seen.results, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(m_loop->sourceCount(), 1);
  receiver->stopReading();
  EXPECT_EQ(m_loop->sourceCount(), 0);
}

}  // namespace
