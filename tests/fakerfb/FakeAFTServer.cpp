#include "tests/fakerfb/FakeAFTServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace fakerfb {

namespace {

constexpr int64_t kSeconds1904To1970 = 2082844800;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return static_cast<uint32_t>(get16(p)) << 16 | get16(p + 2); }
uint64_t get64(const uint8_t* p) { return static_cast<uint64_t>(get32(p)) << 32 | get32(p + 4); }

Writer& date(Writer& w, int64_t since1970) {
  if (since1970 == 0) return w.zeros(8);
  const uint64_t s = static_cast<uint64_t>(since1970 + kSeconds1904To1970);
  return w.u16(s >> 32).u32(s & 0xFFFFFFFF).u16(0);
}

int64_t readDate(const uint8_t* p) {
  const uint64_t s = static_cast<uint64_t>(get16(p)) << 32 | get32(p + 2);
  return s == 0 ? 0 : static_cast<int64_t>(s) - kSeconds1904To1970;
}

std::vector<std::string> sortedEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void count(const std::string& path, uint64_t* bytes, uint64_t* files, uint64_t* folders) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : sortedEntries(path)) count(path + "/" + name, bytes, files, folders);
    ++*folders;
  } else {
    *bytes += static_cast<uint64_t>(st.st_size);
    ++*files;
  }
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct TreeSender {
  AFTLink& link;
  uint32_t session;
  AFTServeOptions options;
  z_stream zs{};
  bool deflating = false;

  ~TreeSender() {
    if (deflating) deflateEnd(&zs);
  }

  void piece(const uint8_t* data, size_t length) {
    if (!options.compress) {
      link.send(aft::kItemData, session, Writer().u32(length).raw(data, length).bytes);
      return;
    }
    if (!deflating) {
      deflateInit(&zs, 6);
      deflating = true;
    }
    Bytes out(length + length / 100 + 64);
    zs.next_in = const_cast<uint8_t*>(data);
    zs.avail_in = static_cast<uInt>(length);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_SYNC_FLUSH);
    out.resize(out.size() - zs.avail_out);
    link.send(aft::kItemDataCompressed, session, Writer().u16(0).u32(length).u32(out.size()).raw(out.data(), out.size()).bytes);
  }

  void item(const std::string& path, uint32_t depth) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    AFTItem head;
    head.depth = depth;
    head.mode = static_cast<uint16_t>(st.st_mode & 07777);
    head.modified = st.st_mtime;
    head.name = baseName(path);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target);
      head.kind = 3;
      head.linkTarget.assign(target, n > 0 ? static_cast<size_t>(n) : 0);
      head.size = head.linkTarget.size();
      link.send(aft::kItemInfo, session, encodeItemInfo(head));
    } else if (S_ISDIR(st.st_mode)) {
      head.kind = 2;
      link.send(aft::kItemInfo, session, encodeItemInfo(head));
      for (const std::string& name : sortedEntries(path)) item(path + "/" + name, depth + 1);
    } else {
      head.kind = 1;
      head.size = static_cast<uint64_t>(st.st_size);
      link.send(aft::kItemInfo, session, encodeItemInfo(head));
      const int fd = open(path.c_str(), O_RDONLY);
      Bytes buffer(options.piece);
      for (;;) {
        const ssize_t n = fd >= 0 ? ::read(fd, buffer.data(), buffer.size()) : 0;
        if (n <= 0) break;
        piece(buffer.data(), static_cast<size_t>(n));
      }
      if (fd >= 0) close(fd);
    }
  }
};

}  // namespace

Bytes encodeItemInfo(const AFTItem& item) {
  Writer w;
  w.u8(item.kind).u8(0);
  Bytes finder = item.finderInfo;
  finder.resize(16, 0);
  w.raw(finder.data(), 16).zeros(16).zeros(8).u32(item.size >> 32).u32(item.size & 0xFFFFFFFF);
  date(w, 0);                // creation
  date(w, item.modified);    // content modification
  date(w, item.modified);    // attribute modification
  date(w, item.modified);    // access
  w.zeros(8);                // backup
  w.u32(item.depth).u16(item.mode).u32(0).u16(item.name.size());
  w.u16(item.linkTarget.empty() ? 0 : item.linkTarget.size() - 1);
  w.text(item.name).u8(0).text(item.linkTarget);
  return w.bytes;
}

bool decodeItemInfo(const Bytes& payload, AFTItem* item) {
  if (payload.size() < 105) return false;
  const uint8_t* p = payload.data();
  item->kind = p[0];
  item->finderInfo.assign(p + 2, p + 18);
  item->size = get64(p + 42);
  item->modified = readDate(p + 58);
  item->depth = get32(p + 90);
  item->mode = get16(p + 94);
  const size_t n = get16(p + 100);
  const size_t m = item->kind == 3 ? get16(p + 102) + 1u : 0;
  if (payload.size() < 105 + n + m) return false;
  item->name.assign(reinterpret_cast<const char*>(p + 104), n);
  item->linkTarget.assign(reinterpret_cast<const char*>(p + 105 + n), m);
  return true;
}

void AFTLink::encrypt(const uint8_t key[16], const uint8_t iv[16]) {
  m_in = std::make_unique<FrameCipher>(key, iv, false);
  m_out = std::make_unique<FrameCipher>(key, iv, true);
}

bool AFTLink::fill(size_t wanted, double seconds) {
  while (m_buffer.size() < wanted) {
    pollfd ready{m_peer.descriptor(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    if (m_in) {
      Bytes payload;
      std::string why;
      if (!readFrame(m_peer, *m_in, &payload, &why)) {
        if (why != "link ended") m_peer.fail("frame refused: " + why);
        return false;
      }
      m_buffer.insert(m_buffer.end(), payload.begin(), payload.end());
    } else {
      uint8_t chunk[4096];
      const ssize_t got = ::recv(m_peer.descriptor(), chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      m_buffer.insert(m_buffer.end(), chunk, chunk + got);
    }
  }
  return true;
}

bool AFTLink::next(AFTMessage* message, double seconds) {
  if (!fill(14, seconds)) return false;
  if (m_buffer[0] != 34) {
    m_peer.fail("client sent message type " + std::to_string(m_buffer[0]) + " in a file transfer");
    return false;
  }
  const uint32_t length = get32(m_buffer.data() + 2);
  if (length < 8) {
    m_peer.fail("file-copy length below 8");
    return false;
  }
  if (!fill(6 + static_cast<size_t>(length), seconds)) return false;
  message->marker = get16(m_buffer.data() + 6);
  message->command = get16(m_buffer.data() + 8);
  message->session = get32(m_buffer.data() + 10);
  message->payload.assign(m_buffer.begin() + 14, m_buffer.begin() + 6 + length);
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 6 + length);
  return true;
}

void AFTLink::sendRaw(const Bytes& bytes) {
  if (!m_out) {
    m_peer.write(bytes);
    return;
  }
  for (size_t at = 0; at < bytes.size(); at += 32768) {
    const size_t n = std::min<size_t>(32768, bytes.size() - at);
    m_peer.write(m_out->seal(bytes.data() + at, n));
  }
}

void AFTLink::send(uint16_t command, uint32_t session, const Bytes& payload) {
  Writer w;
  w.u8(34).u8(0).u32(payload.size() + 8).u16(0).u16(command).u32(session).raw(payload.data(), payload.size());
  sendRaw(w.bytes);
}

void sendTree(AFTLink& link, uint32_t session, const std::string& root, const AFTServeOptions& options) {
  uint64_t bytes = 0, files = 0, folders = 0;
  count(root, &bytes, &files, &folders);
  link.send(aft::kSessionInfo, session,
            Writer().u32(1).u32(0).u32(bytes >> 32).u32(bytes & 0xFFFFFFFF).zeros(8).u32(0).u32(files).u32(0)
                .u32(files).u32(0).u32(folders).u32(0).bytes);
  TreeSender sender{link, session, options};
  sender.item(root, 0);
}

void sendSessionEnd(AFTLink& link, uint32_t session) { link.send(aft::kSessionEnd, session, {}); }

std::string requestedPath(const AFTMessage& message) {
  const Bytes& p = message.payload;
  if (message.command != aft::kReceiveRequest || p.size() < 11 || get32(p.data()) != 1) return "";
  const size_t n = get16(p.data() + 8);
  if (p.size() < 11 + n) return "";
  return std::string(reinterpret_cast<const char*>(p.data() + 10), n);
}

Bytes sessionResult(uint16_t status, const std::string& message) {
  return Writer().u16(status).u16(message.size()).text(message).bytes;
}

void AFTReceiver::finishFile() {
  if (m_file < 0) return;
  close(m_file);
  m_file = -1;
  chmod(m_filePath.c_str(), m_fileItem.mode & 0777);
  const timespec times[2] = {{0, UTIME_OMIT}, {m_fileItem.modified, 0}};
  utimensat(AT_FDCWD, m_filePath.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool AFTReceiver::take(Peer& peer, const AFTMessage& message) {
  if (message.marker != 1) peer.fail("client message without the marker 1");
  if (message.session != m_session) {
    peer.fail("message of session " + std::to_string(message.session) + " to the receiver of another");
    return true;
  }
  const uint8_t* p = message.payload.data();
  switch (message.command) {
    case aft::kSendRequest:
      if (message.payload.size() < 11 || get32(p) != 0) peer.fail("bad SendRequest");
      m_folders = {m_folder};
      return true;
    case aft::kSessionInfo:
      if (message.payload.size() != 52) {
        peer.fail("SessionInfo of " + std::to_string(message.payload.size()) + " bytes");
        return true;
      }
      m_received.totalBytes = get64(p + 8);
      if (get64(p + 16) != (m_received.totalBytes + 4095) / 4096 * 4096) peer.fail("rounded size wrong");
      m_received.files = get64(p + 24);
      if (get64(p + 32) != m_received.files) peer.fail("second file count differs");
      m_received.folders = get64(p + 40);
      return true;
    case aft::kItemInfo: {
      AFTItem item;
      if (!decodeItemInfo(message.payload, &item) || item.name.empty() || item.name.find('/') != std::string::npos ||
          item.depth + 1 > m_folders.size()) {
        peer.fail("bad ItemInfo");
        return true;
      }
      finishFile();
      m_received.items.push_back(item);
      m_folders.resize(item.depth + 1);
      const std::string path = m_folders.back() + "/" + item.name;
      if (item.kind == 1) {
        m_file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        m_filePath = path;
        m_fileItem = item;
      } else if (item.kind == 2) {
        mkdir(path.c_str(), 0700);
        m_folders.push_back(path);
        m_folderItems.emplace_back(path, item);
      } else if (item.kind == 3) {
        if (symlink(item.linkTarget.c_str(), path.c_str()) != 0) peer.fail("symlink failed");
      }
      return true;
    }
    case aft::kItemData: {
      const uint32_t n = message.payload.size() >= 4 ? get32(p) : 0;
      if (message.payload.size() != 4u + n || n > 65536) peer.fail("bad ItemData");
      m_received.pieces.push_back(n);
      if (m_file >= 0 && ::write(m_file, p + 4, n) != static_cast<ssize_t>(n)) peer.fail("write failed");
      return true;
    }
    case aft::kSessionEnd:
    case aft::kSessionCancel:
      finishFile();
      for (auto it = m_folderItems.rbegin(); it != m_folderItems.rend(); ++it) {
        chmod(it->first.c_str(), it->second.mode & 0777);
        const timespec times[2] = {{0, UTIME_OMIT}, {it->second.modified, 0}};
        utimensat(AT_FDCWD, it->first.c_str(), times, 0);
      }
      (message.command == aft::kSessionEnd ? m_received.ended : m_received.cancelled) = true;
      return false;
    default: peer.fail("unexpected command " + std::to_string(message.command)); return true;
  }
}

}  // namespace fakerfb
