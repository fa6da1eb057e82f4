// The simple connection reading a hostile server's response over a loopback
// socket: head, interim answers, framing, chunks and content coding, as a
// server sends them in pieces before it closes. Besides running clean under
// the sanitizers: the exchange always ends, with one finish or one failure
// last, events come in their order (socket, response, data, then the end),
// the response reported is a final one, and a body that is neither chunked
// nor coded is never longer than what the server sent.
//
// Input: byte 0 picks the method (bit 0: HEAD) and byte 1 the size of the
// server's writes; the rest is what the server sends after reading the
// request head, before it closes the connection.

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "FuzzLoopback.h"
#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "http/ZHTTPSimpleConnection.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// How long anything may take before it counts as a hang.
constexpr double kPatience = 10;

bool readable(int socket) {
  pollfd wait = {socket, POLLIN, 0};
  return poll(&wait, 1, static_cast<int>(kPatience * 1000)) == 1;
}

struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> events;
  bool chunkedOrCoded = false;
  bool interim = false;
  uint64_t bodyLength = 0;
  int32_t error = 0;

  void note(char event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
    changed.notify_all();
  }
  bool ended() { return !events.empty() && (events.back() == 'f' || events.back() == 'x'); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) return 0;
  const char* method = input[0] & 1 ? "HEAD" : "GET";
  const size_t piece = 1 + input[1] % 128;
  const std::string reply(reinterpret_cast<const char*>(input) + 2, size - 2);

  const std::string url =
      "http://127.0.0.1:" + std::to_string(fuzzLoopbackListener()->localEndpoint()->port()) + "/fuzz";
  const ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::createWithParts(
      ZURL::createWithString(zString(url).get()).get(), zString(method).get(), nullptr, nullptr, nullptr);
  const ZSmartPtr<ZHTTPSimpleConnection> connection = ZHTTPSimpleConnection::create(request.get(), false);
  connection->setUseProxy(false);
  connection->setTimeout(kPatience);
  Recorder recorder;
  connection->m_socketListeners.addSelector(&recorder, [&](ZHTTPSimpleConnection*, ZSocket*) { recorder.note('s'); });
  connection->m_responseListeners.addSelector(&recorder, [&](ZHTTPSimpleConnection*, ZHTTPResponse* response) {
    const ZSmartPtr<ZHTTPHeader> header = response->header();
    recorder.interim = response->statusCode() >= 100 && response->statusCode() < 200;
    recorder.chunkedOrCoded =
        header && (header->valueForField("Transfer-Encoding") || header->valueForField("Content-Encoding"));
    recorder.note('r');
  });
  connection->m_dataListeners.addSelector(&recorder, [&](ZHTTPSimpleConnection*, ZData* data) {
    recorder.bodyLength += data->length();
    recorder.note('d');
  });
  connection->m_finishListeners.addSelector(&recorder, [&](ZHTTPSimpleConnection*) { recorder.note('f'); });
  connection->m_failListeners.addSelector(&recorder, [&](ZHTTPSimpleConnection*, ZError* failure) {
    recorder.error = failure->code();
    recorder.note('x');
  });
  connection->start();

  // The server's side: read the request head, send the reply, close.
  ZSmartPtr<ZSocket> accepted;
  check(fuzzLoopbackListener()->acceptWithTimeout(kPatience, &accepted) == 0);
  const int peer = accepted->nativeDescriptor();
  // Each write goes out whole, so the pieces are the ones chosen.
  fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) & ~O_NONBLOCK);
  const int on = 1;
  setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    check(readable(peer));
    const ssize_t count = recv(peer, buffer, sizeof buffer, 0);
    check(count > 0);
    head.append(buffer, static_cast<size_t>(count));
  }
  check(head.starts_with(std::string(method) + " /fuzz HTTP/1.1\r\n"));
  // The client may stop reading, and close, at any point of a bad reply.
  for (size_t at = 0; at < reply.size(); at += piece) {
    if (send(peer, reply.data() + at, std::min(piece, reply.size() - at), MSG_NOSIGNAL) < 0) break;
  }
  shutdown(peer, SHUT_WR);

  {
    std::unique_lock lock(recorder.mutex);
    check(recorder.changed.wait_for(lock, std::chrono::duration<double>(kPatience), [&] { return recorder.ended(); }));
  }
  accepted->cancel();
  connection->m_socketListeners.removeTarget(&recorder);
  connection->m_responseListeners.removeTarget(&recorder);
  connection->m_dataListeners.removeTarget(&recorder);
  connection->m_finishListeners.removeTarget(&recorder);
  connection->m_failListeners.removeTarget(&recorder);

  std::lock_guard lock(recorder.mutex);
  const std::string events(recorder.events.begin(), recorder.events.end());
  // Socket, response, data, then finish; a failure may come at any point.
  size_t at = 0;
  if (events[at] == 's') ++at;
  if (at == 1 && events[at] == 'r') ++at;
  const bool responded = at == 2;
  while (responded && events[at] == 'd') ++at;
  const size_t end = events.size() - 1;
  check(at == end && (events[end] == 'x' || (events[end] == 'f' && responded)));
  if (events[end] == 'x') check(recorder.error < 0 && recorder.error != -3);
  if (responded) check(!recorder.interim);
  if (!recorder.chunkedOrCoded) check(recorder.bodyLength <= reply.size());
  return 0;
}
