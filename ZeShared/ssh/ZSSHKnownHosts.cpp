#include "ssh/ZSSHKnownHosts.h"

#include <charconv>
#include <mutex>
#include <vector>

#include "foundation/ZPrivateFiles.h"
#include "foundation/ZResultCodes.h"

namespace {

constexpr std::string_view kFingerprintPrefix = "SHA256:";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool isBase64Text(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

bool isStorableField(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (isBlank(c) || c == '\n' || c == '\0') return false;
  }
  return true;
}

// Calls the visitor with each line (without its line feed).
template <class Visitor>
void forEachLine(std::string_view text, Visitor visitor) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    visitor(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

ZSmartPtr<ZSSHKnownHosts> ZSSHKnownHosts::create(const ZString* folderPath) {
  if (!folderPath || folderPath->length() == 0) return nullptr;
  return ZSmartPtr<ZSSHKnownHosts>(new ZSSHKnownHosts(folderPath->utf8String()));
}

bool ZSSHKnownHosts::parseLine(std::string_view line, Entry* entry) {
  std::string_view fields[3];
  size_t count = 0;
  size_t position = 0;
  while (position < line.size()) {
    while (position < line.size() && isBlank(line[position])) ++position;
    if (position == line.size()) break;
    size_t end = position;
    while (end < line.size() && !isBlank(line[end])) ++end;
    if (count == 3) return false;
    fields[count++] = line.substr(position, end - position);
    position = end;
  }
  if (count != 3 || fields[0].front() == '#') return false;
  int64_t port = 0;
  const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), port);
  if (error != std::errc() || end != fields[1].data() + fields[1].size() || port < 1 || port > 65535) return false;
  if (!fields[2].starts_with(kFingerprintPrefix) || !isBase64Text(fields[2].substr(kFingerprintPrefix.size())))
    return false;
  entry->host = fields[0];
  entry->port = port;
  entry->fingerprint = fields[2];
  return true;
}

int32_t ZSSHKnownHosts::readFile(int folder, std::string* contents) const {
  std::vector<char> bytes;
  const int32_t result = zReadFileAt(folder, kFileName, kMaximumFileSize, &bytes);
  if (result == kZResultFileNotFound) {
    contents->clear();
    return 0;
  }
  if (result == 0) contents->assign(bytes.begin(), bytes.end());
  return result;
}

int32_t ZSSHKnownHosts::fingerprintFor(const ZHostEndpoint* server, ZSmartPtr<ZString>* fingerprint) {
  if (!server || !server->host() || !fingerprint) return kZResultInvalidArguments;
  std::lock_guard lock(m_mutex);
  ZFileDescriptor folder;
  int32_t result = zOpenPrivateFolder(m_folder, false, &folder);
  if (result == kZResultFileNotFound) return kZResultNotFound;
  if (result != 0) return result;
  std::string contents;
  if ((result = readFile(folder.get(), &contents)) != 0) return result;
  const std::string_view host = server->host()->utf8String();
  result = kZResultNotFound;
  forEachLine(contents, [&](std::string_view line) {
    Entry entry;
    if (parseLine(line, &entry) && entry.host == host && entry.port == server->port()) {
      *fingerprint = ZString::createWithBytes(entry.fingerprint.data(), entry.fingerprint.size(), kZStringEncodingUTF8);
      result = 0;
    }
  });
  return result;
}

int32_t ZSSHKnownHosts::setFingerprint(const ZHostEndpoint* server, const ZString* fingerprint) {
  if (!server || !server->host() || !fingerprint) return kZResultInvalidArguments;
  const std::string_view host = server->host()->utf8String();
  const std::string_view print = fingerprint->utf8String();
  if (!isStorableField(host) || !isStorableField(print)) return kZResultInvalidArguments;
  std::lock_guard lock(m_mutex);
  ZFileDescriptor folder;
  int32_t result = zOpenPrivateFolder(m_folder, true, &folder);
  if (result != 0) return result;
  if ((result = zLockFolder(folder)) != 0) return result;
  std::string contents;
  if ((result = readFile(folder.get(), &contents)) != 0) return result;
  std::string updated;
  forEachLine(contents, [&](std::string_view line) {
    Entry entry;
    if (parseLine(line, &entry) && entry.host == host && entry.port == server->port()) return;
    updated.append(line);
    updated.push_back('\n');
  });
  updated.append(host);
  updated.push_back(' ');
  updated.append(std::to_string(server->port()));
  updated.push_back(' ');
  updated.append(print);
  updated.push_back('\n');
  return zWriteFileAt(folder.get(), kFileName, reinterpret_cast<const uint8_t*>(updated.data()), updated.size(), true);
}
