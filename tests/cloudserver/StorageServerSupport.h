#pragma once
// The loopback storage server (storage_server.py beside this file) as a child
// process of a test: its port, the URLs of both dialects, and its control API
// (failures to inject, files it will not serve, listing page size and order,
// long-poll back-off and time-out, another device's changes, hostile listing
// entries, the stored tree and the calls it received).
//
// One server holds one storage tree; a test that needs a fresh tree starts its
// own server. The Dropbox URLs use host names under "localhost" that contain
// "dropbox" (api.dropbox.localhost, ...): the curl connection resolves every
// such name to loopback itself, so the Dropbox dialect reaches this server
// without any change to the machine. The control calls block the calling
// thread until the server answers (never longer than a minute).

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "http/ZJSON.h"
#include "security/ZBase64.h"
#include "tests/network/ChildProcessSupport.h"

#ifndef CALYRA_STORAGE_SERVER
#error "CALYRA_STORAGE_SERVER names storage_server.py (set by tests/CMakeLists.txt)"
#endif

namespace cloud_test {

// The bearer token the server expects from Dropbox calls unless a test sets
// another one.
inline constexpr char kDropboxToken[] = "test-token";

// The cloud service's own statuses that the server answers.
inline constexpr int32_t kCloudStatusRefused = -40000;
inline constexpr int32_t kCloudStatusNotFound = -40001;
inline constexpr int32_t kCloudStatusSessionExpired = -40002;

// A JSON string literal of the text (quoted and escaped).
inline std::string jsonString(const std::string& text) {
  const ZSmartPtr<ZString> string = ZString::createWithUTF8String(text.c_str());
  const ZSmartPtr<ZString> json = ZJSON::serialize(string.get());
  return json ? json->utf8String() : "null";
}

class StorageServer {
 public:
  StorageServer() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      execl("/usr/bin/python3", "python3", CALYRA_STORAGE_SERVER, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    m_port = readPort(out[0]);
    close(out[0]);
    m_ready = m_pid > 0 && m_port > 0 && waitUntilChildListens(&m_pid, m_port, 30);
  }
  ~StorageServer() { stopChildProcess(&m_pid); }
  StorageServer(const StorageServer&) = delete;
  StorageServer& operator=(const StorageServer&) = delete;

  bool ready() const { return m_ready; }
  int64_t port() const { return m_port; }

  // http://127.0.0.1:PORT followed by the path.
  std::string url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

  // The cloud account's base URL; a method's URL is this, "/storage/" and the
  // method name.
  std::string cloudBaseURL() const { return url("/cloud"); }
  std::string cloudMethodURL(const std::string& method) const { return cloudBaseURL() + "/storage/" + method; }

  // Dropbox's three hosts, all served by this server.
  std::string dropboxAPIURL(const std::string& path = "") const { return dropboxURL("api", path); }
  std::string dropboxContentURL(const std::string& path = "") const { return dropboxURL("content", path); }
  std::string dropboxNotifyURL(const std::string& path = "") const { return dropboxURL("notify", path); }
  // The URL of a method on the host Dropbox serves it from: upload and
  // download on the content host, the long-poll on the notification host,
  // the rest on the API host.
  std::string dropboxMethodURL(const std::string& method) const {
    const std::string path = "/2/files/" + method;
    if (method == "upload" || method == "download") return dropboxContentURL(path);
    if (method == "list_folder/longpoll") return dropboxNotifyURL(path);
    return dropboxAPIURL(path);
  }

  // One control call: the reply's JSON object, or null when the server did not
  // answer 200 with one. httpStatus, when given, receives the HTTP status (0
  // for no answer).
  ZSmartPtr<ZDictionary> control(const std::string& action, const std::string& json = "{}",
                                 int* httpStatus = nullptr) const {
    std::string reply =
        exchangeOnLoopback(m_port, "POST /control/" + action +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Content-Type: application/json\r\nContent-Length: " +
                                       std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json);
    int status = 0;
    if (reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12) status = std::atoi(reply.c_str() + 9);
    if (httpStatus) *httpStatus = status;
    const size_t bodyStart = reply.find("\r\n\r\n");
    if (status != 200 || bodyStart == std::string::npos) return nullptr;
    const std::string body = reply.substr(bodyStart + 4);
    return zCast<ZDictionary>(ZJSON::parse(ZString::createWithUTF8String(body.c_str()).get()));
  }

  // The next `calls` calls of the method ("*": any method), in the dialect
  // when one is given ("cloud" or "dropbox"), fail instead of being carried
  // out.
  // ... with the cloud status in an HTTP 200 JSON reply {"status": status}.
  bool injectStatus(const std::string& method, int32_t status, int calls = 1, const std::string& dialect = "") const {
    return inject(method, calls, dialect, "\"status\":" + std::to_string(status));
  }
  // ... with this HTTP status and body (by default the text "injected
  // failure" as text/plain); an empty content type sends no "Content-Type".
  bool injectHTTPError(const std::string& method, int httpStatus, int calls = 1, const std::string& dialect = "",
                       const std::optional<std::string>& body = std::nullopt,
                       const std::string& contentType = "text/plain") const {
    std::string fields = "\"http_status\":" + std::to_string(httpStatus);
    if (body) fields += ",\"body\":" + jsonString(*body) + ",\"content_type\":" + jsonString(contentType);
    return inject(method, calls, dialect, fields);
  }
  // ... by closing the connection without any reply.
  bool injectDrop(const std::string& method, int calls = 1, const std::string& dialect = "") const {
    return inject(method, calls, dialect, "\"drop\":true");
  }

  // ... not at all: each of them waits in the server until releaseHeldCalls
  // and is then carried out as usual.
  bool holdCalls(const std::string& method, int calls = 1, const std::string& dialect = "") const {
    return inject(method, calls, dialect, "\"hold\":true");
  }
  bool releaseHeldCalls() const { return ok("release"); }
  // How many calls wait in the server for releaseHeldCalls.
  int heldCalls() const { return number("held"); }

  // "backoff" in every long-poll reply from now on (0: none).
  bool setBackoff(int seconds) const { return ok("backoff", "{\"seconds\":" + std::to_string(seconds) + "}"); }
  // Entries per listing page (at least 1).
  bool setPageSize(int entries) const { return ok("page_size", "{\"entries\":" + std::to_string(entries) + "}"); }
  // How long a long-poll waits for a change (30 s unless set); 0 answers at
  // once.
  bool setLongPollTimeout(double seconds) const {
    return ok("longpoll_timeout", "{\"seconds\":" + std::to_string(seconds) + "}");
  }
  // The bearer token Dropbox calls must carry.
  bool setToken(const std::string& token) const { return ok("token", "{\"token\":" + jsonString(token) + "}"); }
  // The "sessionid" cookie the cloud calls must carry (others get -40002);
  // nullopt accepts every call again.
  bool setSessionID(const std::optional<std::string>& sessionid) const {
    return ok("session", "{\"sessionid\":" + (sessionid ? jsonString(*sessionid) : std::string("null")) + "}");
  }

  // Another device's changes; each wakes the waiting long-polls. Paths are
  // absolute ("/folder/name"); missing parent folders are created.
  bool putFile(const std::string& path, const std::string& bytes) const {
    const ZSmartPtr<ZData> data = ZData::createWithBytes(bytes.data(), bytes.size());
    const std::string text = encodeBase64(data.get())->utf8String();
    return ok("put", "{\"path\":" + jsonString(path) + ",\"base64\":\"" + text + "\"}");
  }
  bool makeFolder(const std::string& path) const { return ok("mkdir", "{\"path\":" + jsonString(path) + "}"); }
  bool removeItem(const std::string& path) const { return ok("remove", "{\"path\":" + jsonString(path) + "}"); }
  // Listing entries delivered exactly as given (a JSON array of objects), in
  // every listing from the start and once to every cursor older than them.
  bool addHostileEntries(const std::string& jsonArray) const {
    return ok("hostile", "{\"entries\":" + jsonArray + "}");
  }
  // Every download of the stored file at the path (letter case ignored) is
  // refused, as the storage refuses a file it may not serve, or with `drop`
  // cut off without a reply; serveEveryFile ends it for every path.
  bool refuseDownloads(const std::string& path, bool drop = false) const {
    return ok("refuse", "{\"path\":" + jsonString(path) + ",\"drop\":" + (drop ? "true" : "false") + "}");
  }
  bool serveEveryFile() const { return ok("refuse", "{\"path\":null}"); }
  // Where listings put folder entries: in path order, each before what it
  // holds (as the server starts), after every file, or nowhere.
  enum class FolderEntries { kFirst, kLast, kNone };
  bool listFolders(FolderEntries where) const {
    const char* listed = where == FolderEntries::kFirst ? "first" : where == FolderEntries::kLast ? "last" : "none";
    return ok("folders", std::string("{\"listed\":\"") + listed + "\"}");
  }
  // A file entry {".tag": "file", "path_display": path, "content_hash": hash}.
  static std::string hostileFileEntry(const std::string& pathDisplay,
                                      const std::string& contentHash = std::string(64, '0')) {
    return "{\".tag\":\"file\",\"path_display\":" + jsonString(pathDisplay) + ",\"content_hash\":\"" + contentHash +
           "\"}";
  }

  // The stored tree: {"entries": [{"path", "tag", "size", "content_hash",
  // "base64"}], "deleted": [paths]}.
  ZSmartPtr<ZDictionary> tree() const { return control("tree"); }
  // The bytes of the stored file at the path (letter case ignored), or
  // nullopt when no file is there.
  std::optional<std::string> fileContents(const std::string& path) const {
    const ZSmartPtr<ZDictionary> entry = treeEntry(path);
    if (!entry) return std::nullopt;
    const ZSmartPtr<ZString> text = entry->objectForKeyAs<ZString>(key("base64").get());
    const ZSmartPtr<ZData> data = text ? decodeBase64(text.get()) : nullptr;
    if (!data) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(data->bytes()), data->length());
  }
  // The content hash the server computed for the stored file, or "".
  std::string contentHash(const std::string& path) const {
    const ZSmartPtr<ZDictionary> entry = treeEntry(path);
    const ZSmartPtr<ZString> hash = entry ? entry->objectForKeyAs<ZString>(key("content_hash").get()) : nullptr;
    return hash ? hash->utf8String() : "";
  }
  bool hasFolder(const std::string& path) const {
    const ZSmartPtr<ZDictionary> entry = treeEntry(path, "folder");
    return entry != nullptr;
  }
  // Every stored path (files and folders), in order.
  std::vector<std::string> paths() const { return column(tree().get(), "entries", "path"); }

  // {"counts": {method: n}, "log": [{"method", "dialect", "arguments",
  // "authorization", "sessionid"}], "waiting_longpolls": n, "held": n}.
  ZSmartPtr<ZDictionary> calls() const { return control("calls"); }
  // How often the method was called since the start or the last resetCalls.
  int callCount(const std::string& method) const {
    const ZSmartPtr<ZDictionary> reply = calls();
    const ZSmartPtr<ZDictionary> counts = reply ? reply->objectForKeyAs<ZDictionary>(key("counts").get()) : nullptr;
    const ZSmartPtr<ZNumber> count = counts ? counts->objectForKeyAs<ZNumber>(key(method).get()) : nullptr;
    return count ? count->intValue() : 0;
  }
  // The methods called, in the order they arrived.
  std::vector<std::string> callLog() const { return column(calls().get(), "log", "method"); }
  // How many long-polls wait for a change right now.
  int waitingLongPolls() const { return number("waiting_longpolls"); }
  bool resetCalls() const { return ok("reset_calls"); }

 private:
  static ZSmartPtr<ZString> key(const std::string& text) { return ZString::createWithUTF8String(text.c_str()); }

  std::string dropboxURL(const std::string& host, const std::string& path) const {
    return "http://" + host + ".dropbox.localhost:" + std::to_string(m_port) + path;
  }

  // The string under `field` of each object in the reply's array `list` ("" for
  // an object without one).
  static std::vector<std::string> column(const ZDictionary* reply, const char* list, const char* field) {
    std::vector<std::string> result;
    const ZSmartPtr<ZArray> objects = reply ? reply->objectForKeyAs<ZArray>(key(list).get()) : nullptr;
    for (uint64_t index = 0; objects && index < objects->count(); ++index) {
      const ZSmartPtr<ZDictionary> object = objects->objectAtIndexAs<ZDictionary>(index);
      const ZSmartPtr<ZString> value = object ? object->objectForKeyAs<ZString>(key(field).get()) : nullptr;
      result.push_back(value ? value->utf8String() : "");
    }
    return result;
  }

  // A number of the "calls" reply, 0 when missing.
  int number(const char* name) const {
    const ZSmartPtr<ZDictionary> reply = calls();
    const ZSmartPtr<ZNumber> count = reply ? reply->objectForKeyAs<ZNumber>(key(name).get()) : nullptr;
    return count ? count->intValue() : 0;
  }

  bool ok(const std::string& action, const std::string& json = "{}") const { return control(action, json) != nullptr; }

  bool inject(const std::string& method, int calls, const std::string& dialect, const std::string& fields) const {
    std::string json = "{\"method\":" + jsonString(method) + ",\"calls\":" + std::to_string(calls) + "," + fields;
    if (!dialect.empty()) json += ",\"dialect\":" + jsonString(dialect);
    return ok("inject", json + "}");
  }

  ZSmartPtr<ZDictionary> treeEntry(const std::string& path, const char* tag = "file") const {
    const ZSmartPtr<ZDictionary> reply = tree();
    const ZSmartPtr<ZArray> entries = reply ? reply->objectForKeyAs<ZArray>(key("entries").get()) : nullptr;
    const ZSmartPtr<ZString> wanted = key(path);
    for (uint64_t index = 0; entries && index < entries->count(); ++index) {
      ZSmartPtr<ZDictionary> entry = entries->objectAtIndexAs<ZDictionary>(index);
      const ZSmartPtr<ZString> entryPath = entry ? entry->objectForKeyAs<ZString>(key("path").get()) : nullptr;
      const ZSmartPtr<ZString> entryTag = entry ? entry->objectForKeyAs<ZString>(key("tag").get()) : nullptr;
      if (entryPath && entryTag &&
          ZString::compareObjects(entryPath.get(), wanted.get(), kZStringCaseInsensitive) == 0 &&
          entryTag->utf8String() == std::string(tag))
        return entry;
    }
    return nullptr;
  }

  // The first line the server prints, its port; 0 when none comes within 30 s.
  static int64_t readPort(int fd) {
    std::string line;
    char byte;
    for (;;) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 30000) != 1 || read(fd, &byte, 1) != 1) return 0;
      if (byte == '\n') break;
      line += byte;
    }
    return std::atoll(line.c_str());
  }

  pid_t m_pid = -1;
  int64_t m_port = 0;
  bool m_ready = false;
};

}  // namespace cloud_test
