#include "app/vnc/RFBAppleFileTransferSession.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/vnc/RFBAppleFileTransferManager.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBWire.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZError.h"
#include "foundation/ZFileHandle.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZThread.h"
#include "network/ZNetworkResults.h"
#include "network/ZZLibHelper.h"

namespace {

constexpr const char* kTag = "AFTSession";
// The payload of ItemInfo before its name, and SessionInfo's.
constexpr uint64_t kItemInfoHead = 104;
constexpr uint64_t kSessionInfoLength = 52;
// Dates past the year 9999 are not real dates of any file.
constexpr double kLatestDate = 253402300799.0;

uint64_t be64(const uint8_t* p) { return static_cast<uint64_t>(rfbBE32(p)) << 32 | rfbBE32(p + 4); }
void put16(uint8_t* p, uint64_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t* p, uint64_t v) {
  put16(p, v >> 16);
  put16(p + 2, v);
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, v >> 32);
  put32(p + 4, v);
}

ZSmartPtr<ZString> joined(const ZString* folder, const ZString* name) {
  ZSmartPtr<ZString> withSlash = ZString::createWithFormat(zString("%Z/%Z").get(), folder, name);
  return withSlash;
}

// Strings cache their encoded forms without a lock, so each thread that
// reads a path gets an object of its own.
ZSmartPtr<ZString> ownCopy(const ZString* text) {
  return text ? ZSmartPtr<ZString>(ZMutableString::createWithString(text)) : nullptr;
}

ZSmartPtr<ZData> utf8Of(const ZString* text) { return text ? text->dataUsingEncoding(kZStringEncodingUTF8) : nullptr; }

// The bits a received mode may keep: the permission bits the user's umask
// lets new files have, never setuid, setgid or sticky.
uint32_t allowedModeBits() {
  static const uint32_t bits = [] {
    uint32_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("Umask:", 0) == 0) mask = static_cast<uint32_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0777u & ~mask;
  }();
  return bits;
}

ZSmartPtr<ZDate> dateOf(const ZDictionary* attributes, const ZString* key) {
  return attributes ? attributes->objectForKeyAs<ZDate>(key) : nullptr;
}

void writeDate(uint8_t* field, const ZDate* date) {
  rfbWriteFileTransferDate(field, date ? date->secondsSince1970() : 0, date != nullptr);
}

}  // namespace

void rfbWriteFileTransferDate(uint8_t* field, double secondsSince1970, bool present) {
  std::memset(field, 0, 8);
  if (!present || !std::isfinite(secondsSince1970)) return;
  const double since1904 = std::trunc(secondsSince1970 + static_cast<double>(kZ1970Since1904));
  if (since1904 <= 0 || since1904 >= 281474976710656.0) return;
  const auto seconds = static_cast<uint64_t>(since1904);
  put16(field, seconds >> 32);
  put32(field + 2, seconds);
}

bool rfbReadFileTransferDate(const uint8_t* field, double* secondsSince1970) {
  static constexpr uint8_t kMissing[8] = {};
  if (std::memcmp(field, kMissing, 8) == 0) return false;
  const uint64_t seconds = static_cast<uint64_t>(rfbBE16(field)) << 32 | rfbBE32(field + 2);
  const double since1970 = static_cast<double>(seconds) - static_cast<double>(kZ1970Since1904);
  if (since1970 > kLatestDate) return false;
  *secondsSince1970 = since1970;
  return true;
}

ZSmartPtr<ZString> rfbUniqueFilePath(ZFileManager* files, const ZString* wanted) {
  if (!wanted) return nullptr;
  if (!files->itemExistsAtPath(wanted, false, nullptr)) return ZSmartPtr<ZString>(const_cast<ZString*>(wanted));
  const std::string name = wanted->lastPathComponent()->utf8String();
  ZSmartPtr<ZString> folder = wanted->stringByDeletingLastPathComponent();
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos;
  const std::string base = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (uint64_t k = 1;; ++k) {
    ZSmartPtr<ZString> candidate =
        folder->stringByAppendingPathComponent(zString(base + " " + std::to_string(k) + extension).get());
    if (!files->itemExistsAtPath(candidate.get(), false, nullptr)) return candidate;
  }
}

RFBAppleFileTransferSession::RFBAppleFileTransferSession(uint32_t sessionID, RFBAppleFileTransferManager* manager,
                                                         RFBNetworkDest* writer)
    : m_writer(writer), m_manager(manager), m_sessionID(sessionID), m_files(ZFileManager::defaultManager()) {}

RFBAppleFileTransferSession::~RFBAppleFileTransferSession() = default;

ZSmartPtr<ZString> RFBAppleFileTransferSession::message() {
  std::lock_guard lock(m_workMutex);
  return m_message;
}

ZSmartPtr<ZString> RFBAppleFileTransferSession::revealPath() {
  std::lock_guard lock(m_workMutex);
  return m_revealPath;
}

ZSmartPtr<ZThread> RFBAppleFileTransferSession::senderThread() {
  std::lock_guard lock(m_workMutex);
  return m_senderThread;
}

void RFBAppleFileTransferSession::detachManager() {
  std::lock_guard lock(m_reportMutex);
  m_manager = nullptr;
}

void RFBAppleFileTransferSession::report(Report which) {
  std::lock_guard lock(m_reportMutex);
  if (!m_manager) return;
  switch (which) {
    case Report::kPreparing: m_manager->sessionPreparing(m_sessionID); break;
    case Report::kSizeKnown: m_manager->sessionSizeKnown(m_sessionID); break;
    case Report::kProgress: m_manager->sessionProgress(m_sessionID); break;
    case Report::kFailed: m_manager->sessionFailed(m_sessionID); break;
    case Report::kFinished: m_manager->sessionFinished(m_sessionID); break;
  }
}

int32_t RFBAppleFileTransferSession::send(uint16_t command, const ZData* payload) {
  return m_writer->writeFileTransferMessage(1, command, m_sessionID, payload);
}

// --- Starting

int32_t RFBAppleFileTransferSession::startAsReceiver(const ZString* localFolder, const ZString* serverPath) {
  zLog(kTag, nullptr, 3, "starting session as receiver, local folder %Z, server path %Z.", localFolder, serverPath);
  std::lock_guard lock(m_workMutex);
  m_isTransmitter = false;
  m_localFolder = ownCopy(localFolder);
  m_serverPath = ownCopy(serverPath);
  m_aborted = false;
  m_inflater = ZZLibHelper::create();
  m_status = kStatusSuccess;
  ZSmartPtr<ZData> path = utf8Of(m_serverPath.get());
  if (!path || path->length() >= kLargestPathLength || !m_localFolder) return kZResultFail;
  std::vector<uint8_t> payload(11 + path->length(), 0);
  put32(payload.data(), 1);
  put16(payload.data() + 8, path->length());
  std::memcpy(payload.data() + 10, path->bytes(), path->length());
  return send(kReceiveRequest, ZData::createWithBytes(payload.data(), payload.size()).get());
}

void RFBAppleFileTransferSession::startAsTransmitter(const ZString* localPath, const ZString* serverFolder) {
  std::lock_guard lock(m_workMutex);
  m_isTransmitter = true;
  m_localPath = ownCopy(localPath);
  m_serverFolder = ownCopy(serverFolder);
  m_ready = false;
  m_status = kStatusSuccess;
  m_senderThread = ZThread::create(
      ZSelectorMethod<void()>::create(this, &RFBAppleFileTransferSession::runSender).get(), "AFTSession_TX", true);
  m_senderThread->start();
}

// --- Commands

void RFBAppleFileTransferSession::handleCommand(uint16_t command, const ZData* payload) {
  std::lock_guard lock(m_workMutex);
  int32_t result = 0;
  switch (command) {
    case kReceiveRequest:
    case kSendRequest:
    case kSessionCancel: return;
    case kServerNotice:
      if (m_isTransmitter) return;
      zLog(kTag, nullptr, 1, "we are RX, invalid command.");
      result = kZResultFail;
      break;
    case kSessionInfo:
    case kItemInfo:
    case kItemData:
    case kItemDataCompressed:
    case kSessionEnd:
      if (m_aborted) return;
      if (m_isTransmitter) {
        zLog(kTag, nullptr, 1, "we are TX, invalid command.");
        result = kZResultFail;
      } else if (command == kSessionInfo) {
        result = receiveSessionInfo(payload);
      } else if (command == kItemInfo) {
        result = receiveItemInfo(payload);
      } else if (command == kItemData) {
        result = receiveItemData(payload);
      } else if (command == kItemDataCompressed) {
        result = receiveItemDataCompressed(payload);
      } else {
        result = receiveSessionEnd();
      }
      break;
    case kSessionResult: result = handleSessionResult(payload); break;
    default:
      zLog(kTag, nullptr, 2, "unknown FileCopy command %d.", command);
      result = kZResultFail;
      break;
  }
  if (result == 0) return;
  zLog(kTag, nullptr, 1, "command processing failed!");
  failWith(result);
}

void RFBAppleFileTransferSession::failWith(int32_t result) {
  std::lock_guard lock(m_workMutex);
  m_status = result == kZResultFileAccessDenied ? kStatusAccessDenied : kStatusFailure;
  abortLocked();
}

void RFBAppleFileTransferSession::abort() {
  std::lock_guard lock(m_workMutex);
  abortLocked();
}

void RFBAppleFileTransferSession::abortLocked() {
  // A second abort (a stop racing a failure) would cancel and report twice.
  if (m_aborted) return;
  m_aborted = true;
  send(kSessionCancel, nullptr);
  report(Report::kFailed);
  if (m_isTransmitter) {
    if (m_senderThread) m_senderThread->cancel();
    return;
  }
  if (m_outputFile) m_outputFile->close();
  m_outputFile = nullptr;
  m_outputAttributes = {};
  m_openFolders.clear();
  if (m_containerPath) m_files->removeItemAtPath(m_containerPath.get());
}

// --- Receiving

int32_t RFBAppleFileTransferSession::receiveSessionInfo(const ZData* payload) {
  if (!payload || payload->length() < 16) return kZResultFail;
  // A second container would be left behind when the session ends.
  if (m_containerPath) return kZResultFail;
  m_transmissionSize = be64(payload->bytes() + 8);
  m_bytesDone = 0;
  report(Report::kSizeKnown);
  ZSmartPtr<ZString> name = m_serverPath->lastPathComponent();
  ZSmartPtr<ZString> wanted =
      ZString::createWithFormat(zString("%Z/%Z.cydownload").get(), m_localFolder.get(), name.get());
  m_containerPath = rfbUniqueFilePath(m_files.get(), wanted.get());
  if (const int32_t result = m_files->createDirectoryAtPath(m_containerPath.get(), false, nullptr); result != 0) {
    zLog(kTag, nullptr, 1, "container folder creation error: %s.", zResultCodeMessage(result));
    return result;
  }
  m_currentFolder = m_containerPath;
  m_currentDepth = 0;
  return 0;
}

void RFBAppleFileTransferSession::finishOutputFile() {
  if (m_outputFile) m_outputFile->close();
  m_outputFile = nullptr;
  if (m_outputAttributes.path)
    m_files->setAttributesOfItemAtPath(m_outputAttributes.attributes.get(), m_outputAttributes.path.get());
  m_outputAttributes = {};
}

void RFBAppleFileTransferSession::leaveFolder() {
  if (!m_openFolders.empty()) {
    const Pending folder = m_openFolders.back();
    m_openFolders.pop_back();
    m_files->setAttributesOfItemAtPath(folder.attributes.get(), folder.path.get());
  }
  m_currentFolder = m_currentFolder->stringByDeletingLastPathComponent();
  --m_currentDepth;
}

int32_t RFBAppleFileTransferSession::receiveItemInfo(const ZData* payload) {
  if (!payload || payload->length() < kItemInfoHead) return kZResultFail;
  const uint8_t* p = payload->bytes();
  // Names and paths can tell what is being copied: only at detail level.
  zHexDump(p, static_cast<int32_t>(std::min<uint64_t>(payload->length(), INT32_MAX)), kZLogLevelDetail);
  if (!m_currentFolder) return kZResultFail;
  const uint8_t kind = p[0];
  const auto depth = static_cast<int32_t>(rfbBE16(p + 92));
  const uint16_t permissions = rfbBE16(p + 94);
  const uint64_t nameLength = rfbBE16(p + 100);
  const uint64_t linkLength = kind == kKindLink ? static_cast<uint64_t>(rfbBE16(p + 102)) + 1 : 0;
  if (payload->length() < kItemInfoHead + nameLength + 1 + linkLength) return kZResultFail;
  const uint8_t* nameBytes = p + kItemInfoHead;
  if (nameLength == 0 || std::memchr(nameBytes, 0, nameLength) || std::memchr(nameBytes, '/', nameLength))
    return kZResultFail;
  ZSmartPtr<ZString> name = ZString::createWithBytes(nameBytes, nameLength, kZStringEncodingUTF8);
  if (!name || std::strcmp(name->utf8String(), ".") == 0 || std::strcmp(name->utf8String(), "..") == 0)
    return kZResultFail;

  // Only what this system can keep: the permissions and the content date.
  // Linux sets birth and status-change times itself.
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  attributes->setObjectForKey(ZNumber::numberWithUnsignedInt(permissions & allowedModeBits()).get(),
                              kZFilePosixPermissions);
  if (double seconds = 0; rfbReadFileTransferDate(p + 58, &seconds))
    attributes->setObjectForKey(ZDate::createWithSecondsSince1970(seconds).get(), kZFileManagerFileModificationDate);

  // The previous file is complete once the next item starts.
  finishOutputFile();
  while (m_currentDepth > depth) leaveFolder();
  if (depth - m_currentDepth >= 2)
    zLog(kTag, nullptr, 1, "%d steps forward in folder stack (< 1 is valid)!", depth - m_currentDepth);

  ZSmartPtr<ZString> path = joined(m_currentFolder.get(), name.get());
  // An existing link is never written through or entered: a server that
  // sent a link and then an item of the same name would reach outside.
  if (m_files->isSymbolicLinkAtPath(path.get())) return kZResultFail;
  switch (kind) {
    case kKindFile: {
      m_files->createFileAtPath(path.get(), ZData::createWithBytes(nullptr, 0).get());
      if (const int32_t result = ZFileHandle::openForWriting(path.get(), &m_outputFile); result != 0) {
        zLog(kTag, nullptr, 2, "file handle creation error: %s.", zResultCodeMessage(result));
        return result;
      }
      m_outputAttributes = {path, attributes};
      break;
    }
    case kKindFolder: {
      m_currentFolder = path;
      ++m_currentDepth;
      m_files->createDirectoryAtPath(path.get(), true, nullptr);
      m_openFolders.push_back({path, attributes});
      break;
    }
    case kKindLink: {
      ZSmartPtr<ZString> target =
          ZString::createWithBytes(nameBytes + nameLength + 1, linkLength, kZStringEncodingUTF8);
      if (target) m_files->createSymbolicLinkAtPath(path.get(), target.get());
      break;
    }
    default: break;
  }
  return 0;
}

int32_t RFBAppleFileTransferSession::writeOutput(const uint8_t* bytes, uint64_t length) {
  if (!m_outputFile || length == 0) return 0;
  int64_t written = 0;
  if (const int32_t result = m_outputFile->write(bytes, length, &written); result < 0) {
    zLog(kTag, nullptr, 1, "file write error: %s (%d).", zResultCodeMessage(result), result);
    return result;
  }
  if (static_cast<uint64_t>(written) != length) {
    zLog(kTag, nullptr, 1, "file write error (bytes written %d of %d).", written, length);
    return kZResultFail;
  }
  return 0;
}

void RFBAppleFileTransferSession::setProgressAttribute() {
  const uint64_t total = m_transmissionSize;
  const double fraction = total == 0 ? 1.0 : static_cast<double>(m_bytesDone) / static_cast<double>(total);
  char value[32];
  std::snprintf(value, sizeof value, "%0.2f", fraction);
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  entry->setObjectForKey(zString("com.apple.progress.fractionCompleted").get(), zString("key").get());
  entry->setObjectForKey(zString(value).get(), zString("value").get());
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  attributes->setObjectForKey(entry.get(), kZFileManagerMacOSXExtendedAttribute);
  m_files->setAttributesOfItemAtPath(attributes.get(), m_containerPath.get());
}

int32_t RFBAppleFileTransferSession::receiveItemData(const ZData* payload) {
  if (!payload || payload->length() < 4) return kZResultFail;
  const uint64_t length = rfbBE32(payload->bytes());
  if (length > payload->length() - 4) return kZResultFail;
  if (writeOutput(payload->bytes() + 4, length) != 0) return kZResultFail;
  m_bytesDone += length;
  report(Report::kProgress);
  if (m_containerPath) setProgressAttribute();
  return 0;
}

int32_t RFBAppleFileTransferSession::receiveItemDataCompressed(const ZData* payload) {
  if (!payload || payload->length() < 10) return kZResultFail;
  const uint8_t* p = payload->bytes();
  const uint32_t inflatedLength = rfbBE32(p + 2);
  const uint64_t compressedLength = rfbBE32(p + 6);
  if (compressedLength + 10 != payload->length())
    zLog(kTag, nullptr, 1, "compressed data size %d do not match packet size %d.", compressedLength,
         payload->length());
  if (compressedLength > payload->length() - 10 || inflatedLength > kLargestInflatedPiece) return kZResultFail;
  m_inflated.resize(inflatedLength);
  if (m_inflater->decompressBuffer(p + 10, static_cast<uint32_t>(compressedLength), m_inflated.data(),
                                   inflatedLength) != 0)
    return kZResultZLibError;
  // Only what zlib produced is file data, and a piece that holds more than
  // it announces would leave the stream out of step.
  const z_stream& stream = m_inflater->inflateStream();
  if (stream.avail_out != 0 || stream.avail_in != 0) return kZResultZLibError;
  if (const int32_t result = writeOutput(m_inflated.data(), inflatedLength); result != 0) return result;
  m_bytesDone += inflatedLength;
  report(Report::kProgress);
  return 0;
}

int32_t RFBAppleFileTransferSession::receiveSessionEnd() {
  if (!m_containerPath) {
    zLog(kTag, nullptr, 1, "server sends SessionEnd before SessionInfo.");
    return kZResultFail;
  }
  finishOutputFile();
  while (!m_openFolders.empty()) leaveFolder();
  ZSmartPtr<ZString> name = m_serverPath->lastPathComponent();
  ZSmartPtr<ZString> wanted = m_localFolder->stringByAppendingPathComponent(name.get());
  ZSmartPtr<ZString> final = rfbUniqueFilePath(m_files.get(), wanted.get());
  ZSmartPtr<ZString> source = m_containerPath->stringByAppendingPathComponent(name.get());
  if (m_files->moveItemAtPath(source.get(), final.get()) != 0) {
    // The item stays in its container for the user to find; it is never
    // deleted, and the transfer is not a success.
    m_status = kStatusFailure;
    m_revealPath = m_containerPath;
    m_containerPath = nullptr;
    m_aborted = true;
    report(Report::kFailed);
    return 0;
  }
  m_files->removeItemAtPath(m_containerPath.get());
  m_status = kStatusSuccess;
  m_message = final->compare(wanted.get()) == 0 ? nullptr : final->lastPathComponent();
  m_revealPath = final;
  report(Report::kFinished);
  m_containerPath = nullptr;
  return 0;
}

// --- Transmitting

int32_t RFBAppleFileTransferSession::handleSessionResult(const ZData* payload) {
  if (!m_isTransmitter) {
    zLog(kTag, nullptr, 1, "we are RX, invalid command.");
    return kZResultFail;
  }
  if (!payload || payload->length() < 4) return kZResultFail;
  const uint8_t* p = payload->bytes();
  const uint64_t length = rfbBE16(p + 2);
  if (length > payload->length() - 4) return kZResultFail;
  m_status = rfbBE16(p);
  m_message = length ? ZString::createWithBytes(p + 4, length, kZStringEncodingUTF8) : nullptr;
  m_revealPath = nullptr;
  if (m_senderThread) m_senderThread->cancel();
  report(Report::kFinished);
  return 0;
}

bool RFBAppleFileTransferSession::cancelled() {
  ZSmartPtr<ZThread> thread = ZThread::current();
  return thread && thread->isCancelled();
}

void RFBAppleFileTransferSession::senderFailed(int32_t result) { failWith(result); }

void RFBAppleFileTransferSession::runSender() {
  report(Report::kPreparing);
  uint64_t bytes = 0, files = 0, folders = 0;
  countItem(m_localPath.get(), &bytes, &files, &folders);
  m_transmissionSize = bytes;
  m_bytesDone = 0;
  report(Report::kSizeKnown);

  ZSmartPtr<ZData> folder = utf8Of(m_serverFolder.get());
  const uint64_t folderLength = folder && folder->length() < kLargestPathLength ? folder->length() : 0;
  std::vector<uint8_t> request(11 + folderLength, 0);
  put16(request.data() + 8, folderLength);
  if (folderLength) std::memcpy(request.data() + 10, folder->bytes(), folderLength);
  send(kSendRequest, ZData::createWithBytes(request.data(), request.size()).get());

  uint8_t info[kSessionInfoLength] = {};
  put32(info, 1);
  put64(info + 8, bytes);
  put64(info + 16, (bytes + 4095) / 4096 * 4096);
  put64(info + 24, files);
  put64(info + 32, files);
  put64(info + 40, folders);
  send(kSessionInfo, ZData::createWithBytes(info, sizeof info).get());

  if (sendItem(m_localPath.get(), 0) && !cancelled()) send(kSessionEnd, nullptr);
}

void RFBAppleFileTransferSession::countItem(const ZString* path, uint64_t* bytes, uint64_t* files,
                                            uint64_t* folders) {
  bool isFolder = false;
  if (!m_files->fileExistsAtPath(path, &isFolder) || cancelled() || m_files->isSymbolicLinkAtPath(path)) return;
  if (isFolder) {
    ZSmartPtr<ZError> error;
    ZSmartPtr<ZMutableArray> names = m_files->contentsOfDirectoryAtPath(path, &error);
    if (!names) {
      zLog(kTag, nullptr, 2, "directory reading error: %s", zResultCodeMessage(error ? error->code() : -1));
      return;
    }
    for (uint64_t i = 0; i < names->count(); ++i)
      countItem(joined(path, zCastBorrowed<ZString>(names->objectAtIndexNoRetain(i))).get(), bytes, files, folders);
    ++*folders;
    return;
  }
  ZSmartPtr<ZError> error;
  ZSmartPtr<ZMutableDictionary> attributes = m_files->attributesOfItemAtPath(path, &error);
  if (!attributes) {
    zLog(kTag, nullptr, 2, "attributes retrieving error: %s", zResultCodeMessage(error ? error->code() : -1));
    return;
  }
  ZSmartPtr<ZNumber> size = attributes->objectForKeyAs<ZNumber>(kZFileManagerFileSize);
  *bytes += size ? size->unsignedLongLongValue() : 0;
  ++*files;
}

bool RFBAppleFileTransferSession::sendItem(const ZString* path, uint16_t depth) {
  if (cancelled()) return false;
  bool isFolder = false;
  if (!m_files->fileExistsAtPath(path, &isFolder)) return true;
  ZSmartPtr<ZMutableDictionary> attributes = m_files->attributesOfItemAtPath(path, nullptr);
  if (m_files->isSymbolicLinkAtPath(path)) {
    ZSmartPtr<ZString> target;
    if (m_files->destinationOfSymbolicLinkAtPath(path, &target) < 0 || !target) {
      senderFailed(kZResultFail);
      return false;
    }
    ZSmartPtr<ZNumber> size = attributes ? attributes->objectForKeyAs<ZNumber>(kZFileManagerFileSize) : nullptr;
    sendItemInfo(kKindLink, path, attributes.get(), size ? size->unsignedLongLongValue() : 0, depth, target.get());
    return true;
  }
  if (!isFolder) return sendFile(path, attributes.get(), depth);
  sendItemInfo(kKindFolder, path, attributes.get(), 0, depth, nullptr);
  ZSmartPtr<ZError> error;
  ZSmartPtr<ZMutableArray> names = m_files->contentsOfDirectoryAtPath(path, &error);
  if (!names) {
    const int32_t code = error ? error->code() : kZResultFail;
    zLog(kTag, nullptr, 2, "directory reading error: %s", zResultCodeMessage(code));
    senderFailed(code);
    return false;
  }
  for (uint64_t i = 0; i < names->count(); ++i) {
    ZSmartPtr<ZString> child = joined(path, zCastBorrowed<ZString>(names->objectAtIndexNoRetain(i)));
    if (!sendItem(child.get(), static_cast<uint16_t>(depth + 1))) return false;
  }
  return true;
}

bool RFBAppleFileTransferSession::sendFile(const ZString* path, const ZDictionary* attributes, uint16_t depth) {
  ZSmartPtr<ZNumber> sizeNumber = attributes ? attributes->objectForKeyAs<ZNumber>(kZFileManagerFileSize) : nullptr;
  const uint64_t size = sizeNumber ? sizeNumber->unsignedLongLongValue() : 0;
  sendItemInfo(kKindFile, path, attributes, size, depth, nullptr);
  if (size == 0) return true;
  std::vector<uint8_t> piece(4 + kPieceSize);
  for (uint64_t offset = 0; offset < size && !cancelled(); offset += kPieceSize) {
    const uint64_t wanted = std::min<uint64_t>(size - offset, kPieceSize);
    int64_t count = 0;
    ZSmartPtr<ZFileHandle> handle;
    int32_t result = ZFileHandle::openForReading(path, &handle);
    if (result != 0) {
      zLog(kTag, nullptr, 2, "file opening error: %s.", zResultCodeMessage(result));
    } else if ((result = handle->seek(static_cast<int64_t>(offset))) != 0) {
      zLog(kTag, nullptr, 2, "file seeking error: %s.", zResultCodeMessage(result));
    } else {
      // One read may return less than asked; read on to the piece's end.
      while (static_cast<uint64_t>(count) < wanted) {
        int64_t got = 0;
        result = handle->read(piece.data() + 4 + count, wanted - count, &got);
        if (result != 0) break;
        count += got;
      }
      if (result == kZResultEndOfStream) result = 0;
      if (result != 0)
        zLog(kTag, nullptr, 2, "file reading error: %s, chunkSize %d, bytesRead %d.", zResultCodeMessage(result),
             wanted, count);
    }
    if (handle) handle->close();
    if (result != 0) {
      senderFailed(result);
      return false;
    }
    if (static_cast<uint64_t>(count) < wanted) {
      zLog(kTag, nullptr, 1, "file reading size mismatch.");
      senderFailed(kZResultFail);
      return false;
    }
    while (!m_ready && !cancelled()) ZThread::sleep(kReadyPoll);
    if (cancelled()) return false;
    put32(piece.data(), wanted);
    send(kItemData, ZData::createWithBytes(piece.data(), 4 + wanted).get());
    if (cancelled()) return false;
    m_bytesDone += wanted;
    report(Report::kProgress);
  }
  return !cancelled();
}

int32_t RFBAppleFileTransferSession::sendItemInfo(uint8_t kind, const ZString* path, const ZDictionary* attributes,
                                                  uint64_t size, uint16_t depth, const ZString* linkTarget) {
  ZSmartPtr<ZString> name = path ? path->lastPathComponent() : nullptr;
  ZSmartPtr<ZData> nameBytes = utf8Of(name.get());
  if (!nameBytes || nameBytes->length() == 0 || nameBytes->length() >= kLargestPathLength) return kZResultFail;
  ZSmartPtr<ZData> target = utf8Of(linkTarget);
  const uint64_t targetLength = target && target->length() < kLargestPathLength ? target->length() : 0;
  std::vector<uint8_t> info(kItemInfoHead + nameBytes->length() + 1 + targetLength, 0);
  uint8_t* p = info.data();
  p[0] = kind;
  if (kind == kKindLink) {
    // A link's fixed Finder information: type "slnk", creator "rhap",
    // flags 0x8000.
    std::memcpy(p + 2, "slnkrhap\x80\x00", 10);
  }
  // This system keeps no Finder information; the fields stay zero.
  put64(p + 42, size);
  writeDate(p + 50, dateOf(attributes, kZFileManagerFileCreationDate).get());
  writeDate(p + 58, dateOf(attributes, kZFileManagerFileModificationDate).get());
  writeDate(p + 66, dateOf(attributes, kZFileManagerAttributeModificationDate).get());
  std::memcpy(p + 74, p + 66, 8);
  put32(p + 90, depth);
  ZSmartPtr<ZNumber> mode = attributes ? attributes->objectForKeyAs<ZNumber>(kZFilePosixPermissions) : nullptr;
  put16(p + 94, mode ? mode->unsignedIntValue() : 0x1FF);
  put16(p + 100, nameBytes->length());
  std::memcpy(p + kItemInfoHead, nameBytes->bytes(), nameBytes->length());
  if (targetLength) {
    put16(p + 102, targetLength - 1);
    std::memcpy(p + kItemInfoHead + nameBytes->length() + 1, target->bytes(), targetLength);
  }
  return send(kItemInfo, ZData::createWithBytes(info.data(), info.size()).get());
}
