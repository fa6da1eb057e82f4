#include "tests/cloudsession/LoginScreenStub.h"

#include <openssl/crypto.h>

#include <cstdio>

#include "foundation/ZRandom.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

namespace cloud_session_test {

namespace {

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '%' && index + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(index + 1, 2), nullptr, 16));
      index += 2;
    } else {
      out += text[index] == '+' ? ' ' : text[index];
    }
  }
  return out;
}

std::string escaped(const std::string& value) {
  ZSmartPtr<ZMutableDictionary> one = ZMutableDictionary::create();
  one->setObjectForKey(zString(value).get(), zString("v").get());
  return zUTF8(ZURL::queryStringFromDictionary(one.get()).get()).substr(2);
}

}  // namespace

LoginScreenStub::LoginScreenStub(MCYGSSession* session) : m_session(session) {
  ZNotificationCenter::defaultCenter()->addObserverWithTargetSelector(
      this, [this](ZNotification* notification) { gotAuth(notification); }, zString(kGotAuthNotification).get(),
      nullptr);
}

LoginScreenStub::~LoginScreenStub() {
  ZNotificationCenter::defaultCenter()->removeObserverWithTargetSelector(this, zString(kGotAuthNotification).get(),
                                                                         nullptr);
}

std::string LoginScreenStub::beginLogin(const std::string& clientID, const std::string& machineUID) {
  unsigned char bytes[16];
  zRandomBytes(bytes, sizeof(bytes));
  m_nonce.clear();
  for (unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02x", byte);
    m_nonce += digits;
  }
  m_pending = true;
  return "client_id=" + escaped(clientID) + "&machineuid=" + escaped(machineUID) +
         "&redirect_uri=" + escaped("calyra://gsauth/") + "&response_type=token&state=" + m_nonce;
}

void LoginScreenStub::gotAuth(ZNotification* notification) {
  ZDictionary* parameters = zCastBorrowed<ZDictionary>(notification->object());
  ZSmartPtr<ZString> state = parameters ? zCast<ZString>(parameters->objectForKey(zString("state").get())) : nullptr;
  ZSmartPtr<ZString> access =
      parameters ? zCast<ZString>(parameters->objectForKey(zString("access_token").get())) : nullptr;
  const std::string given = state ? zUTF8(state.get()) : std::string();
  // Compared in constant time: the nonce is what a forged redirect lacks.
  const bool matches = m_pending && !m_nonce.empty() && given.size() == m_nonce.size() &&
                       CRYPTO_memcmp(given.data(), m_nonce.data(), given.size()) == 0;
  if (!matches || !access) {
    ++m_ignored;
    return;
  }
  m_pending = false;
  m_nonce.clear();
  ++m_accepted;
  ZSmartPtr<ZString> refresh = zCast<ZString>(parameters->objectForKey(zString("refresh_token").get()));
  m_session->loginWithTokens(access.get(), refresh.get());
}

void postGotAuth(const std::string& redirect) {
  const size_t hash = redirect.find('#');
  ZSmartPtr<ZMutableDictionary> parameters = ZMutableDictionary::create();
  std::string fragment = hash == std::string::npos ? std::string() : redirect.substr(hash + 1);
  size_t start = 0;
  while (start < fragment.size()) {
    size_t end = fragment.find('&', start);
    if (end == std::string::npos) end = fragment.size();
    const std::string pair = fragment.substr(start, end - start);
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      parameters->setObjectForKey(zString(percentDecoded(pair.substr(equals + 1))).get(),
                                  zString(percentDecoded(pair.substr(0, equals))).get());
    }
    start = end + 1;
  }
  ZNotificationCenter::defaultCenter()->postNotification(zString(kGotAuthNotification).get(), parameters.get(),
                                                         nullptr);
}

}  // namespace cloud_session_test
