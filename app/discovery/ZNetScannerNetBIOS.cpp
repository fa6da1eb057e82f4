#include "app/discovery/ZNetScannerNetBIOS.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "foundation/ZData.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketEndpoint.h"

namespace {

constexpr int kPasses = 3;
// The wait for a reply between sends, and the pause of a pass's time-out.
constexpr double kWait = 0.01;
// The least time between two queries.
constexpr double kSendSpacing = 0.001;
constexpr uint8_t kSuffixComputer = 0x00;
constexpr uint8_t kSuffixMessenger = 0x03;
constexpr uint16_t kGroupFlag = 0x8000;
constexpr uint64_t kNameCountOffset = 56;
constexpr uint64_t kNameEntryLength = 18;
constexpr uint64_t kUnitIDLength = 6;
constexpr uint64_t kStatisticsLength = 44;

uint16_t read16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

void write16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// The bytes as text when every one is ASCII.
std::optional<std::string> asciiText(const std::string& bytes) {
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) > 0x7f) return std::nullopt;
  }
  return bytes;
}

std::string trimmed(const std::string& text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace

ZSmartPtr<ZNetScannerNetBIOS> ZNetScannerNetBIOS::create() {
  return ZSmartPtr<ZNetScannerNetBIOS>(new ZNetScannerNetBIOS());
}

ZNetScannerNetBIOS::ZNetScannerNetBIOS() {
  if (const ZSmartPtr<ZSocketEndpoint> any = ZSocketEndpoint::createIPv4(0, 0))
    m_udpSocket = any->createBoundUDPSocket();
}

ZNetScannerNetBIOS::~ZNetScannerNetBIOS() = default;

void ZNetScannerNetBIOS::start() {
  std::lock_guard lock(m_mutex);
  if (m_thread || !m_udpSocket) return;
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &ZNetScannerNetBIOS::sweep).get(),
                             "ZNetScannerNetBIOS", true);
  m_thread->start();
}

void ZNetScannerNetBIOS::stop() { endWorker(&m_thread, m_udpSocket.get()); }

std::vector<uint8_t> ZNetScannerNetBIOS::encodeNetbiosName(const std::string& name, uint8_t suffix) {
  uint8_t raw[16] = {};
  if (name == "*") {
    raw[0] = '*';
  } else {
    char text[17] = {};
    std::snprintf(text, sizeof text, "%-15.15s", name.c_str());
    std::copy(text, text + 15, raw);
    raw[15] = suffix;
  }
  std::vector<uint8_t> encoded{0x20};
  for (const uint8_t byte : raw) {
    const uint8_t upper = static_cast<uint8_t>(std::toupper(byte));
    encoded.push_back(static_cast<uint8_t>('A' + (upper >> 4)));
    encoded.push_back(static_cast<uint8_t>('A' + (upper & 0x0f)));
  }
  encoded.push_back(0);
  return encoded;
}

std::vector<uint8_t> ZNetScannerNetBIOS::nodeStatusQuery(double startSecond) const {
  const double elapsed = std::max(0.0, now() - startSecond);
  const uint16_t transactionID = static_cast<uint16_t>(static_cast<uint64_t>(elapsed * 1000) % 65536);
  std::vector<uint8_t> query;
  query.reserve(kQueryLength);
  write16(&query, transactionID);
  write16(&query, 0x0010);
  write16(&query, 1);
  for (int count = 0; count < 3; ++count) write16(&query, 0);
  const std::vector<uint8_t> name = encodeNetbiosName("*", 0);
  query.insert(query.end(), name.begin(), name.end());
  write16(&query, 0x0021);
  write16(&query, 0x0001);
  return query;
}

int32_t ZNetScannerNetBIOS::sendNodeStatusQuery(uint32_t address, double startSecond) {
  const std::vector<uint8_t> query = nodeStatusQuery(startSecond);
  const ZSmartPtr<ZSocketEndpoint> target = ZSocketEndpoint::createIPv4(address, kPort);
  if (!m_udpSocket || !target) return kZResultNotReady;
  uint64_t sent = 0;
  return m_udpSocket->send(query.data(), query.size(), &sent, target.get());
}

ZNetBIOSNodeStatus ZNetScannerNetBIOS::parseNodeStatusReply(const uint8_t* bytes, uint64_t length) {
  ZNetBIOSNodeStatus reply;
  if (!bytes || length <= 2) return reply;
  reply.transactionID = read16(bytes);
  reply.stop = 2;
  if (length <= 12) return reply;
  reply.header = ZNetBIOSNodeStatus::Header{read16(bytes),     read16(bytes + 2), read16(bytes + 4),
                                            read16(bytes + 6), read16(bytes + 8), read16(bytes + 10)};
  reply.stop = 12;
  if (length <= kNameCountOffset + 1) return reply;
  const uint8_t count = bytes[kNameCountOffset];
  reply.nameCount = count;
  reply.stop = kNameCountOffset + 1;
  const uint64_t tableEnd = kNameCountOffset + 1 + kNameEntryLength * count;
  if (length <= tableEnd) return reply;
  std::vector<ZNetBIOSNodeStatus::Name> names;
  for (uint64_t offset = kNameCountOffset + 1; offset < tableEnd; offset += kNameEntryLength) {
    const uint8_t* entry = bytes + offset;
    names.push_back(
        {std::string(reinterpret_cast<const char*>(entry), 15), entry[15], (read16(entry + 16) & kGroupFlag) != 0});
  }
  reply.names = std::move(names);
  reply.stop = tableEnd;
  if (length <= tableEnd + kUnitIDLength) return reply;
  reply.unitID = std::vector<uint8_t>(bytes + tableEnd, bytes + tableEnd + kUnitIDLength);
  reply.stop = tableEnd + kUnitIDLength;
  // The statistics that follow are not used.
  if (length > reply.stop + kStatisticsLength) reply.stop += kStatisticsLength;
  return reply;
}

void ZNetScannerNetBIOS::sweep() {
  std::unique_lock lock(m_mutex);
  std::vector<uint8_t> buffer(kReceiveBufferLength);
  const double sweepStart = now();
  const double startSecond = std::floor(sweepStart);
  double lastSend = sweepStart;
  RoundTrip estimate;
  uint64_t index = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    if (workerCancelled()) break;
    const double passStart = now();
    runPass(startSecond, &index, &lastSend, &estimate, buffer.data());
    const double passTimeout =
        std::clamp(std::floor((estimate.srtt + 4 * estimate.rttvar) * static_cast<float>(pass + 1)), 2.0f, 60.0f);
    while (!workerCancelled() && now() < passStart + passTimeout) {
      lock.unlock();
      pause(kWait);
      lock.lock();
    }
  }
  if (!workerCancelled() && m_scanFinishedCallback.count() > 0) {
    lock.unlock();
    m_scanFinishedCallback.fire(this);
    lock.lock();
  }
}

void ZNetScannerNetBIOS::runPass(double startSecond, uint64_t* index, double* lastSend, RoundTrip* estimate,
                                 uint8_t* buffer) {
  for (;;) {
    if (workerCancelled()) return;
    m_mutex.unlock();
    const int32_t waited = waitReadable(m_udpSocket.get(), kWait);
    m_mutex.lock();
    if (workerCancelled()) return;
    if (waited == 0) {
      uint64_t length = 0;
      ZSmartPtr<ZSocketEndpoint> sender;
      const int32_t received = m_udpSocket->receive(buffer, kReceiveBufferLength, &length, &sender);
      if (received == kZResultWouldBlock) continue;
      if (received != 0) return;
      if (sender) takeReply(buffer, length, sender.get(), startSecond, estimate);
    } else if (waited != kZResultWouldBlock) {
      return;
    }
    // The send step.
    if (!m_targets || m_targets->count() == 0) return;
    if (now() - *lastSend > kSendSpacing) {
      const ZSmartPtr<ZNetScannerServer> target = m_targets->objectAtIndexAs<ZNetScannerServer>(*index);
      const ZSmartPtr<ZSocketAddress> address = target ? target->firstAddress() : nullptr;
      // Only IPv4 hosts speak NetBIOS over UDP; the IPv4 value of any other
      // address would send the query to this host itself.
      if (address && address->family() == kZSocketFamilyIPv4 && !target->netbiosReplied()) {
        sendNodeStatusQuery(address->ipv4Address(), startSecond);
        *lastSend = now();
      }
      if (++*index >= m_targets->count()) {
        *index = 0;
        return;
      }
    }
  }
}

void ZNetScannerNetBIOS::takeReply(const uint8_t* bytes, uint64_t length, const ZSocketEndpoint* sender,
                                   double startSecond, RoundTrip* estimate) {
  const double replyTime = now();
  const ZNetBIOSNodeStatus reply = parseNodeStatusReply(bytes, length);
  const ZSmartPtr<ZNetScannerServer> record = findTargetByAddress(sender->address());
  if (!record || record->netbiosReplied()) return;
  record->setNetbiosReplied();
  applyNames(record.get(), reply);
  if (reply.unitID) record->setMacAddress(ZData::createWithBytes(reply.unitID->data(), reply.unitID->size()).get());
  if (m_serverFoundCallback.count() > 0) {
    m_mutex.unlock();
    m_serverFoundCallback.fire(this, record.get());
    m_mutex.lock();
  }
  const uint16_t transactionID = reply.transactionID.value_or(0);
  const float sample = static_cast<float>(replyTime - startSecond - static_cast<double>(transactionID / 1000));
  const float error = sample - estimate->srtt;
  estimate->srtt += 0.125f * error;
  estimate->rttvar += 0.25f * (std::fabs(error) - estimate->rttvar);
}

void ZNetScannerNetBIOS::applyNames(ZNetScannerServer* record, const ZNetBIOSNodeStatus& reply) {
  if (!reply.header || !reply.names || reply.names->empty()) return;
  bool computerNameSeen = false;
  for (const ZNetBIOSNodeStatus::Name& entry : *reply.names) {
    if (entry.group) continue;
    const std::optional<std::string> text = asciiText(entry.name);
    if (entry.suffix == kSuffixComputer && !computerNameSeen) {
      computerNameSeen = true;
      const std::string name = text ? trimmed(*text) : std::string();
      if (!name.empty()) record->setNetbiosName(zString(name).get());
    } else if (entry.suffix == kSuffixMessenger && text) {
      record->setNetbiosUserName(zString(*text).get());
    }
  }
}
