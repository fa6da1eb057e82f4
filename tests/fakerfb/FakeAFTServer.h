#pragma once
// The server side of the Apple file-copy message 34, for scripts of the
// scripted RFB server: a link that reads the client's file-copy messages and
// writes the server's (plain, or in Apple-encrypted frames both ways), a
// sender of a tree on the server's disk (SessionInfo, ItemInfo, ItemData or
// compressed pieces on one zlib stream per session), and a receiver that
// writes a transmitted tree into a folder. Written from the message layout
// alone over POSIX and zlib, apart from the client under test.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

namespace aft {
constexpr uint16_t kReceiveRequest = 1;
constexpr uint16_t kSendRequest = 2;
constexpr uint16_t kSessionCancel = 5;
constexpr uint16_t kSessionInfo = 100;
constexpr uint16_t kItemInfo = 101;
constexpr uint16_t kItemData = 102;
constexpr uint16_t kItemDataCompressed = 103;
constexpr uint16_t kSessionEnd = 104;
constexpr uint16_t kSessionResult = 200;
}  // namespace aft

struct AFTMessage {
  uint16_t marker = 0;  // the client sends 1
  uint16_t command = 0;
  uint32_t session = 0;
  Bytes payload;
};

// One ItemInfo as the server reads or writes it.
struct AFTItem {
  uint8_t kind = 0;
  uint64_t size = 0;
  uint32_t depth = 0;
  uint16_t mode = 0;
  // Seconds since 1970 of the content modification date; 0 when missing.
  int64_t modified = 0;
  std::string name;
  std::string linkTarget;
  Bytes finderInfo;  // 16 bytes
};
Bytes encodeItemInfo(const AFTItem& item);
bool decodeItemInfo(const Bytes& payload, AFTItem* item);

class AFTLink {
 public:
  explicit AFTLink(Peer& peer) : m_peer(peer) {}
  // From now on both directions travel in Apple-encrypted frames.
  void encrypt(const uint8_t key[16], const uint8_t iv[16]);
  // The next file-copy message of the client; false when the link ends, the
  // time passes first or the client sends anything else (noted).
  bool next(AFTMessage* message, double seconds = 20);
  // A message of the command with the payload, the marker field 0.
  void send(uint16_t command, uint32_t session, const Bytes& payload);
  // Any bytes, as they are (framed when encrypting).
  void sendRaw(const Bytes& bytes);
  Peer& peer() { return m_peer; }

 private:
  bool fill(size_t wanted, double seconds);
  Peer& m_peer;
  std::unique_ptr<FrameCipher> m_in;
  std::unique_ptr<FrameCipher> m_out;
  Bytes m_buffer;
};

struct AFTServeOptions {
  // Pieces of file data go compressed (one zlib stream per session).
  bool compress = false;
  uint32_t piece = 65536;
};

// SessionInfo and every item of the tree at root (a file, folder or link on
// the server's disk), without SessionEnd.
void sendTree(AFTLink& link, uint32_t session, const std::string& root, const AFTServeOptions& options = {});
void sendSessionEnd(AFTLink& link, uint32_t session);
// The path of a ReceiveRequest, or "" when the payload is not one.
std::string requestedPath(const AFTMessage& message);

// What a transmit brought: its SessionInfo numbers, every item head, the
// pieces' sizes, and whether SessionEnd came.
struct AFTReceived {
  std::string folder;
  uint64_t totalBytes = 0;
  uint64_t files = 0;
  uint64_t folders = 0;
  std::vector<AFTItem> items;
  std::vector<uint32_t> pieces;
  bool ended = false;
  bool cancelled = false;
};

// Receives one transmitting session into the folder (SendRequest first,
// then until SessionEnd or SessionCancel), applying modes and modification
// dates. A message of another session is noted as a failure.
class AFTReceiver {
 public:
  AFTReceiver(const std::string& folder, uint32_t session) : m_folder(folder), m_session(session) {}
  // Takes one message of its session: false once the session ended.
  bool take(Peer& peer, const AFTMessage& message);
  const AFTReceived& received() const { return m_received; }

 private:
  void finishFile();
  std::string m_folder;
  uint32_t m_session;
  AFTReceived m_received;
  std::vector<std::string> m_folders;
  int m_file = -1;
  std::string m_filePath;
  AFTItem m_fileItem;
  std::vector<std::pair<std::string, AFTItem>> m_folderItems;
};

// SessionResult: status, message.
Bytes sessionResult(uint16_t status, const std::string& message);

}  // namespace fakerfb
