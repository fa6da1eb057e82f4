#include "app/crash/CYCrashUploader.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPHeader.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "http/ZHTTPSimpleConnection.h"

namespace {

constexpr char kTag[] = "ZCrashReporter";

std::string readAll(int socket) {
  std::string message;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(socket, buffer, sizeof buffer);
    if (count > 0) {
      message.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return message;
    }
  }
}

}  // namespace

bool CYCrashUploader::parseMessage(std::string_view message, std::string_view* stack, std::string_view* images) {
  if (message.size() < 3 || message.front() != kMessageStart || message.back() != kSeparator) return false;
  const std::string_view body = message.substr(1, message.size() - 2);
  const size_t separator = body.find(kSeparator);
  if (separator == std::string_view::npos || body.find(kSeparator, separator + 1) != std::string_view::npos) {
    return false;
  }
  *stack = body.substr(0, separator);
  *images = body.substr(separator + 1);
  return true;
}

void CYCrashUploader::run(int socket, const CYCrashIdentity& identity, const ZURL* url) {
  prctl(PR_SET_NAME, "crash-uploader");
  // Nothing of the application's but the socket and the standard streams.
  if (socket > 3) close_range(3, static_cast<unsigned>(socket) - 1, 0);
  close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);

  const std::string message = readAll(socket);
  std::string_view stack;
  std::string_view images;
  if (!parseMessage(message, &stack, &images)) _exit(0);

  zLog(kTag, nullptr, kZLogLevelNotice, "sendReport");
  zLog(kTag, nullptr, kZLogLevelNotice, "preparing request %s", url->absoluteString()->utf8String());
  const std::string report = CYCrashReport::reportText(identity, stack, images);
  zLog(kTag, nullptr, kZLogLevelNotice, "%s", report.c_str());
  zLog(kTag, nullptr, kZLogLevelNotice, "sending request");
  const int32_t result = post(url, identity, report);
  zLog(kTag, nullptr, kZLogLevelNotice, "error: %d", result);

  const char done = 1;
  while (write(socket, &done, 1) < 0 && errno == EINTR) {
  }
  _exit(0);
}

int32_t CYCrashUploader::post(const ZURL* url, const CYCrashIdentity& identity, const std::string& report) {
  const std::string body = CYCrashReport::formData(
      {{"report", report}, {"product", identity.bundleId}, {"email", identity.deviceId}}, CYCrashReport::kBoundary);
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setContentType(zString(std::string("multipart/form-data; boundary=") + CYCrashReport::kBoundary).get());
  header->setField(zString("User-Agent").get(), zString(CYCrashReport::kUserAgent).get());
  header->setContentLength(static_cast<int64_t>(body.size()));
  ZSmartPtr<ZHTTPRequest> request =
      ZHTTPRequest::createWithParts(url, zString("POST").get(), zString("HTTP/1.1").get(), header.get(),
                                    ZData::createWithBytes(body.data(), body.size()).get());
  ZSmartPtr<ZHTTPSimpleConnection> connection = ZHTTPSimpleConnection::create(request.get(), false);
  connection->setTimeout(kUploadTimeout);

  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int32_t result = 0;
  const auto finish = [&](int32_t code) {
    std::lock_guard lock(mutex);
    result = code;
    done = true;
    ended.notify_all();
  };
  connection->m_finishListeners.addSelector(&mutex, [&](ZHTTPSimpleConnection*) { finish(0); });
  connection->m_failListeners.addSelector(&mutex,
                                          [&](ZHTTPSimpleConnection*, ZError* error) { finish(error->code()); });
  connection->start();
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
  lock.unlock();
  connection->m_finishListeners.removeTarget(&mutex);
  connection->m_failListeners.removeTarget(&mutex);
  return result;
}
