#include "network/ZSocksHandshake.h"

#include <cstring>

#include "network/ZNetworkResults.h"
#include "network/ZSocketAddress.h"

namespace {

constexpr uint8_t kVersion5 = 5;
constexpr uint8_t kVersion4 = 4;
constexpr uint8_t kVersion4Reply = 0;
constexpr uint8_t kCommandConnect = 1;
constexpr uint8_t kMethodNone = 0;
constexpr uint8_t kMethodUserPassword = 2;
constexpr uint8_t kMethodNoneAcceptable = 255;
constexpr uint8_t kUserPasswordVersion = 1;
constexpr uint8_t kAddressIPv4 = 1;
constexpr uint8_t kAddressDomain = 3;
constexpr uint8_t kAddressIPv6 = 4;
constexpr uint8_t kReplySucceeded = 0;
constexpr uint8_t kVersion4Granted = 90;
// Longest name, user or password a length byte can announce.
constexpr uint64_t kMaximumFieldLength = 255;

// The UTF-8 bytes of a string; a null string is empty.
std::vector<uint8_t> utf8Bytes(const ZString* text) {
  if (!text) return {};
  ZSmartPtr<ZData> data = text->dataUsingEncoding(kZStringEncodingUTF8);
  if (!data) return {};
  return std::vector<uint8_t>(data->bytes(), data->bytes() + data->length());
}

void appendField(std::vector<uint8_t>& packet, const std::vector<uint8_t>& field) {
  packet.push_back(static_cast<uint8_t>(field.size()));
  packet.insert(packet.end(), field.begin(), field.end());
}

void appendPort(std::vector<uint8_t>& packet, int64_t port) {
  packet.push_back(static_cast<uint8_t>(port >> 8));
  packet.push_back(static_cast<uint8_t>(port));
}

// A port that two bytes can carry: anything else would reach another port.
bool isPort(int64_t port) { return port >= 0 && port <= 0xFFFF; }

}  // namespace

int32_t ZSocksHandshake::startVersion5(const ZString* user, const ZString* password, const ZString* host,
                                       int64_t port) {
  m_user = utf8Bytes(user);
  m_password = utf8Bytes(password);
  const std::vector<uint8_t> name = utf8Bytes(host);
  if (name.size() > kMaximumFieldLength || !isPort(port)) return fail(kZResultFail);
  const bool offersCredentials = !m_user.empty() && !m_password.empty();
  if (offersCredentials && (m_user.size() > kMaximumFieldLength || m_password.size() > kMaximumFieldLength))
    return fail(kZResultFail);

  m_request = {kVersion5, kCommandConnect, 0, kAddressDomain};
  appendField(m_request, name);
  appendPort(m_request, port);

  m_output = {kVersion5, static_cast<uint8_t>(offersCredentials ? 2 : 1), kMethodNone};
  if (offersCredentials) m_output.push_back(kMethodUserPassword);
  return expect(Step::kMethod, 2);
}

int32_t ZSocksHandshake::startVersion4(int64_t port, const ZArray* addresses, int32_t noAddressResult) {
  m_noAddressResult = noAddressResult;
  if (!isPort(port)) return fail(kZResultFail);
  m_request = {kVersion4, kCommandConnect};
  appendPort(m_request, port);
  m_addresses.clear();
  m_nextAddress = 0;
  const uint64_t count = addresses ? addresses->count() : 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<ZSocketAddress> address = addresses->objectAtIndexAs<ZSocketAddress>(index);
    if (address && address->family() == kZSocketFamilyIPv4) m_addresses.push_back(address->ipv4Address());
  }
  return sendNextVersion4();
}

int32_t ZSocksHandshake::receive(const uint8_t* bytes, uint64_t length) {
  if (m_wanted == 0 || length != m_wanted) return fail(kZResultProxyInvalidResponse);
  m_output.clear();
  switch (m_step) {
    case Step::kMethod:
      if (bytes[0] != kVersion5) return fail(kZResultProxyInvalidResponse);
      if (bytes[1] == kMethodNone) return sendRequest();
      if (bytes[1] == kMethodUserPassword) return sendAuthentication();
      if (bytes[1] == kMethodNoneAcceptable) return fail(kZResultProxyNoAcceptableMethod);
      return fail(kZResultProxyAuthenticationFailed);
    case Step::kAuthentication:
      // The sub-negotiation's version byte is not checked: proxies disagree on it.
      if (bytes[1] != 0) return fail(kZResultProxyAuthenticationFailed);
      return sendRequest();
    case Step::kReplyHead:
      if (bytes[0] != kVersion5 || bytes[1] != kReplySucceeded) return fail(kZResultProxyInvalidResponse);
      // The bound address and port are read and dropped, so the tunnel starts
      // exactly behind them.
      if (bytes[3] == kAddressIPv4) return expect(Step::kBoundAddress, 4 + 2);
      if (bytes[3] == kAddressIPv6) return expect(Step::kBoundAddress, 16 + 2);
      if (bytes[3] == kAddressDomain) return expect(Step::kBoundNameLength, 1);
      return fail(kZResultProxyInvalidResponse);
    case Step::kBoundNameLength: return expect(Step::kBoundAddress, uint64_t{bytes[0]} + 2);
    case Step::kBoundAddress: return expect(Step::kDone, 0);
    case Step::kVersion4Reply:
      if (bytes[0] != kVersion4Reply) return fail(kZResultProxyInvalidResponse);
      if (bytes[1] == kVersion4Granted) return expect(Step::kDone, 0);
      // Refused for this address: the next one is asked on the same connection.
      return sendNextVersion4();
    case Step::kIdle:
    case Step::kDone: break;
  }
  return fail(kZResultProxyInvalidResponse);
}

int32_t ZSocksHandshake::expect(Step step, uint64_t count) {
  m_step = step;
  m_wanted = count;
  return step == Step::kDone ? 0 : kResultMore;
}

int32_t ZSocksHandshake::fail(int32_t result) {
  m_step = Step::kDone;
  m_wanted = 0;
  m_output.clear();
  return result;
}

int32_t ZSocksHandshake::sendAuthentication() {
  if (m_user.size() > kMaximumFieldLength || m_password.size() > kMaximumFieldLength) return fail(kZResultFail);
  m_output = {kUserPasswordVersion};
  appendField(m_output, m_user);
  appendField(m_output, m_password);
  return expect(Step::kAuthentication, 2);
}

int32_t ZSocksHandshake::sendRequest() {
  m_output = m_request;
  return expect(Step::kReplyHead, 4);
}

int32_t ZSocksHandshake::sendNextVersion4() {
  if (m_nextAddress >= m_addresses.size()) return fail(m_noAddressResult);
  const uint32_t address = m_addresses[m_nextAddress++];
  m_output = m_request;
  const size_t at = m_output.size();
  m_output.resize(at + sizeof address);
  std::memcpy(m_output.data() + at, &address, sizeof address);
  // The empty user id's terminating zero.
  m_output.push_back(0);
  return expect(Step::kVersion4Reply, 8);
}
