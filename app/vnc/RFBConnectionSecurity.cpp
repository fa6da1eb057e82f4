// The session's side of connection set-up between the open transport and
// the first update: the protocol version answered, the security type chosen
// and its credentials (asking the user when the stored ones do not fit), the
// optional TLS layers (anonymous TLS and VeNCrypt), the security result and
// the Apple session choice after ServerInit.

#include <algorithm>
#include <mutex>

#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBConnection.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZArray.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZDestStreamingBuffer.h"
#include "security/ZSSLStream.h"

namespace {

constexpr char kTag[] = "RFBConnection";

// The options of the TLS layer: the base word, and the bits an anonymous
// layer adds (anonymous Diffie-Hellman suites, and no certificate to check).
// A certificate layer is verified against the computer's address.
constexpr uint32_t kTLSOptions = 0xC0;
constexpr uint32_t kAnonymousTLSOptions = kTLSOptions | kZSSLOptionNoVerification | kZSSLOptionAnonymousDH;

// The user name the Apple types with fixed credentials log on with.
constexpr char kFixedAppleUser[] = "Calyra";

bool present(const ZString* text) { return text && text->length() > 0; }

bool contains(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The plain type whose exchange ends a VeNCrypt subtype; 0 for a subtype
// that is not used.
int32_t veNCryptGroup(uint32_t subtype) {
  switch (subtype) {
    case RFBVeNCryptSubtype::kTLSNone:
    case RFBVeNCryptSubtype::kX509None: return RFBSecurityType::kNone;
    case RFBVeNCryptSubtype::kTLSVNC:
    case RFBVeNCryptSubtype::kX509VNC: return RFBSecurityType::kVNC;
    case RFBVeNCryptSubtype::kTLSPlain:
    case RFBVeNCryptSubtype::kX509Plain: return RFBVeNCryptSubtype::kTLSPlain;
    default: return 0;
  }
}

}  // namespace

void RFBConnection::continueWithSecurityType(int32_t type, ZString* user, ZString* password, bool remember) {
  std::lock_guard lock(m_mutex);
  if (m_vncSettings) {
    m_vncSettings->setSecurityType(type);
    switch (type) {
      case RFBSecurityType::kVNC: m_vncSettings->setVncPassword(password); break;
      case RFBSecurityType::kAppleLogin: m_vncSettings->setAppleCredentials(user, password); break;
      case RFBSecurityType::kMSLogonII: m_vncSettings->setUltraCredentials(user, password); break;
      case RFBVeNCryptSubtype::kTLSPlain: m_vncSettings->setPlainCredentials(user, password); break;
      default: break;
    }
    const ZSmartPtr<ZString> connectionType = m_vncSettings->connectionType();
    if (connectionType && connectionType->isEqual(zString(RFBServerSettings::kConnectionTypeVNC).get()))
      m_vncSettings->setNeedStoreAuth(remember);
  }
  ++m_answers;
  m_sessionCondition->broadcast();
}

void RFBConnection::continueWithSessionSelect(bool separateSession) {
  std::lock_guard lock(m_mutex);
  m_sessionChoice = separateSession ? 2 : 1;
  ++m_answers;
  m_sessionCondition->broadcast();
}

int32_t RFBConnection::readTransport(void* bytes, uint64_t n) {
  ZSmartPtr<RFBNetworkSource> source = m_engine->source();
  return checked(unlocked([&] { return source->readExactly(bytes, n); }));
}

int32_t RFBConnection::reportAuthenticationResult(int32_t code) {
  zLog(kTag, this, 1, "authentication failed (%d).", code);
  if (authResult().count()) authResult().fire(this, code);
  return kZResultCancelled;
}

bool RFBConnection::isStoredTypeOffered(const std::vector<int32_t>& offered) {
  return m_vncSettings->hasSecurityType() && contains(offered, m_vncSettings->securityType());
}

bool RFBConnection::storedCredentialsComplete(int32_t type) {
  auto pairComplete = [&](const ZSmartPtr<ZString>& user, const ZSmartPtr<ZString>& password) {
    return present(user.get()) && password && (password->length() > 0 || m_vncSettings->needStoreAuth());
  };
  switch (type) {
    case RFBSecurityType::kNone: return true;
    case RFBSecurityType::kVNC: return m_vncSettings->vncPassword() != nullptr;
    case RFBSecurityType::kAppleLogin:
      return pairComplete(m_vncSettings->appleUsername(), m_vncSettings->applePassword());
    case RFBSecurityType::kMSLogonII:
      return pairComplete(m_vncSettings->ultraUsername(), m_vncSettings->ultraPassword());
    case RFBVeNCryptSubtype::kTLSPlain:
      return pairComplete(m_vncSettings->plainUsername(), m_vncSettings->plainPassword());
    default: return false;
  }
}

// The shared credential picks the type: Apple authentication when offered,
// otherwise the later of MS-Logon and plain in the server's order; VNC
// authentication for a credential with a password only. The choice is
// stored, since the input operations go by the configured type.
int32_t RFBConnection::chooseWithCredential(const std::vector<int32_t>& offered) {
  const ZSmartPtr<ZString> user = m_credential->username();
  const ZSmartPtr<ZString> password = m_credential->password();
  int32_t chosen = -1;
  if (present(user.get())) {
    for (const int32_t type : offered) {
      if (type == RFBSecurityType::kMSLogonII) {
        chosen = RFBSecurityType::kMSLogonII;
        m_vncSettings->setUltraCredentials(user.get(), password.get());
      } else if (type == RFBVeNCryptSubtype::kTLSPlain) {
        chosen = RFBVeNCryptSubtype::kTLSPlain;
        m_vncSettings->setPlainCredentials(user.get(), password.get());
      } else if (type == RFBSecurityType::kAppleLogin) {
        chosen = RFBSecurityType::kAppleLogin;
        m_vncSettings->setAppleCredentials(user.get(), password.get());
        break;
      }
    }
  } else if (password && contains(offered, RFBSecurityType::kVNC)) {
    chosen = RFBSecurityType::kVNC;
    m_vncSettings->setVncPassword(password.get());
  }
  if (chosen < 0) return reportAuthenticationResult(kRFBResultCredentialUnusable);
  m_vncSettings->setNeedStoreAuth(false);
  m_vncSettings->setSecurityType(chosen);
  return 0;
}

int32_t RFBConnection::connectAndAuthenticate() {
  ZSmartPtr<RFBClient> engine = m_engine;
  int32_t result = checked(unlocked([&] { return engine->readProtocolVersion(nullptr); }));
  if (result < 0) return result;
  // Apple servers get their own version. Every other server gets its own
  // version up to 3.8: a 3.3 or 3.7 server never sees a higher number than
  // it offered, as the protocol requires.
  const bool apple = m_vncSettings->isAppleServer();
  const int32_t minor = apple ? 889 : engine->majorVersion() > 3 ? 8 : std::min(engine->minorVersion(), 8);
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  if ((result = checked(unlocked([&] { return writer->writeProtocolVersion(3, minor); }))) < 0) return result;

  std::vector<int32_t> offered;
  bool ultra = false;
  bool tls = false;
  bool veNCrypt = false;
  result = checked(unlocked([&] { return engine->readSecurityTypes(&offered, &ultra, &tls, &veNCrypt); }));
  if (result < 0) return result;
  if (tls) {
    if ((result = checked(unlocked([&] { return writer->writeUInt8(18); }))) < 0) return result;
    if ((result = startTLS(true)) < 0) return result;
    engine = m_engine;
    bool innerTLS = false;
    bool innerVeNCrypt = false;
    result = checked(unlocked([&] { return engine->readSecurityTypes(&offered, &ultra, &innerTLS, &innerVeNCrypt); }));
    if (result < 0) return result;
  } else if (veNCrypt) {
    if ((result = negotiateVeNCrypt(&offered)) < 0) return result;
  }
  if (ultra) {
    m_vncSettings->setServerType(zString("ultra").get());
    m_vncSettings->setHostOS(zString("windows").get());
  }
  ZSmartPtr<ZMutableArray> offeredList = ZMutableArray::create();
  for (const int32_t type : offered) offeredList->addObject(ZNumber::numberWithInt(type).get());
  m_vncSettings->setSupportedSecurityTypes(offeredList.get());

  if (m_credential) {
    if ((result = chooseWithCredential(offered)) < 0) return result;
  } else {
    bool prompt = false;
    if (!isStoredTypeOffered(offered)) {
      if (offered.size() == 1 && (offered[0] == RFBSecurityType::kNone || offered[0] == RFBSecurityType::kType34)) {
        m_vncSettings->setSecurityType(offered[0]);
      } else {
        prompt = true;
      }
    } else {
      prompt = !storedCredentialsComplete(m_vncSettings->securityType());
    }
    if (prompt) {
      if (m_reconnecting) return kRFBResultPromptWhileReconnecting;
      const uint64_t ticket = m_answers;
      requestSecurityType().fire(this, offeredList.get());
      if ((result = waitForAnswer(ticket)) < 0) return result;
      if (!isStoredTypeOffered(offered)) return reportAuthenticationResult(kRFBResultWrongSecurityType);
    }
  }

  const int32_t type = m_vncSettings->securityType();
  // RFB 3.3 and 3.7 send no result after "None"; from 3.8 on every type has
  // one, inside anonymous TLS too.
  const bool belowRFB38 = !apple && minor < 8;
  const bool resultWanted = !(type == RFBSecurityType::kNone && belowRFB38);
  if (!m_veNCrypt && !engine->usesLegacySecurity()) {
    if ((result = checked(unlocked([&] { return writer->writeUInt8(static_cast<uint8_t>(type)); }))) < 0) return result;
  }
  if (m_veNCrypt) {
    result = authenticateVeNCrypt(type);
  } else {
    result = exchange(type);
  }
  if ((result = checked(result)) < 0) return result;
  if (!resultWanted) return 0;
  engine = m_engine;
  int32_t status = kRFBResultAuthFailed;
  if ((result = checked(unlocked([&] { return engine->readSecurityResult(&status); }))) < 0) return result;
  if (status == 0) return 0;
  if (status == kRFBResultAuthFailed && m_credential) status = kRFBResultCredentialFailed;
  return reportAuthenticationResult(status);
}

// The exchange of a plain type, on the session thread with the mutex
// released.
int32_t RFBConnection::exchange(int32_t type) {
  ZSmartPtr<RFBClient> engine = m_engine;
  ZSmartPtr<ZString> user;
  ZSmartPtr<ZString> password;
  switch (type) {
    case RFBSecurityType::kVNC:
      password = m_vncSettings->vncPassword();
      return unlocked([&] { return engine->performVNCAuthentication(password.get()); });
    case RFBSecurityType::kAppleLogin:
      user = m_vncSettings->appleUsername();
      password = m_vncSettings->applePassword();
      return unlocked([&] { return engine->performAppleAuthentication(user.get(), password.get()); });
    case RFBSecurityType::kAppleAskObserve:
    case RFBSecurityType::kAppleAskControl:
      user = zString(kFixedAppleUser);
      password = zString("");
      return unlocked([&] { return engine->performAppleAuthentication(user.get(), password.get()); });
    case RFBSecurityType::kType34: return unlocked([&] { return engine->performType34Authentication(); });
    case RFBSecurityType::kMSLogonII:
      user = m_vncSettings->ultraUsername();
      password = m_vncSettings->ultraPassword();
      return unlocked([&] { return engine->performMSLogonAuthentication(user.get(), password.get()); });
    default: return 0;
  }
}

int32_t RFBConnection::startTLS(bool anonymous) {
  ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation(0);
  if (!tls) return kZResultFail;
  // What the buffered writer holds must reach the server before the first
  // TLS record.
  ZSmartPtr<ZDestStreamingBuffer> buffer = m_buffer;
  int32_t result = checked(unlocked([&] { return buffer->flush(); }));
  if (result < 0) return result;
  // A certificate is checked against the address the user gave, so a
  // certificate for another name or from an unknown authority fails.
  const ZSmartPtr<ZString> host = anonymous ? zString("unknown") : m_settings->address();
  result = tls->startClient(m_input.get(), m_output.get(), host.get(), anonymous ? kAnonymousTLSOptions : kTLSOptions);
  if (result < 0) return result;
  if ((result = checked(unlocked([&] { return tls->handshake(); }))) < 0) {
    zLog(kTag, this, 1, "TLS handshake failed (%d).", result);
    return result;
  }
  m_input = tls->inputStream();
  m_output = tls->outputStream();
  m_tls = true;
  m_tlsUnverified = anonymous;
  buffer->setDestination(m_output.get());
  m_engine->attachStreams(m_input.get(), buffer.get());
  m_writer = m_engine->writer();
  return 0;
}

int32_t RFBConnection::negotiateVeNCrypt(std::vector<int32_t>* groups) {
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  int32_t result = checked(unlocked([&] { return writer->writeUInt8(19); }));
  if (result < 0) return result;
  uint8_t version[2];
  if ((result = readTransport(version, 2)) < 0) return result;
  if (version[0] == 0 && version[1] < 2) return kRFBResultVeNCryptVersion;
  const uint8_t ours[2] = {0, 2};
  if ((result = checked(unlocked([&] { return writer->writeBytes(ours, 2); }))) < 0) return result;
  uint8_t acknowledged = 0;
  if ((result = readTransport(&acknowledged, 1)) < 0) return result;
  if (acknowledged != 0) return kRFBResultVeNCryptVersion;
  if ((result = readVeNCryptSubtypes()) < 0) return result;
  groups->clear();
  for (const auto& [group, subtypes] : m_veNCryptGroups) groups->push_back(group);
  m_veNCrypt = true;
  return 0;
}

int32_t RFBConnection::readVeNCryptSubtypes() {
  uint8_t count = 0;
  int32_t result = readTransport(&count, 1);
  if (result < 0) return result;
  if (count == 0) return kZResultFail;
  m_veNCryptGroups.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t word[4];
    if ((result = readTransport(word, 4)) < 0) return result;
    const uint32_t subtype = uint32_t{word[0]} << 24 | uint32_t{word[1]} << 16 | uint32_t{word[2]} << 8 | word[3];
    const int32_t group = veNCryptGroup(subtype);
    if (group == 0) continue;
    auto found = std::find_if(m_veNCryptGroups.begin(), m_veNCryptGroups.end(),
                              [&](const auto& entry) { return entry.first == group; });
    if (found == m_veNCryptGroups.end()) found = m_veNCryptGroups.insert(m_veNCryptGroups.end(), {group, {}});
    found->second.push_back(static_cast<int32_t>(subtype));
  }
  return m_veNCryptGroups.empty() ? kRFBResultVeNCryptSubtypes : 0;
}

int32_t RFBConnection::authenticateVeNCrypt(int32_t group) {
  auto found = std::find_if(m_veNCryptGroups.begin(), m_veNCryptGroups.end(),
                            [&](const auto& entry) { return entry.first == group; });
  if (found == m_veNCryptGroups.end() || found->second.empty()) {
    zLog(kTag, this, 2, "no selected VeNCrypt security types");
    return kZResultFail;
  }
  // A certificate subtype first, then an anonymous one.
  const std::vector<int32_t>& subtypes = found->second;
  auto inRange = [&](int32_t low, int32_t high) {
    return std::find_if(subtypes.begin(), subtypes.end(), [&](int32_t s) { return s >= low && s <= high; });
  };
  auto chosen = inRange(RFBVeNCryptSubtype::kX509None, RFBVeNCryptSubtype::kX509Plain);
  if (chosen == subtypes.end()) chosen = inRange(RFBVeNCryptSubtype::kTLSNone, RFBVeNCryptSubtype::kTLSPlain);
  const int32_t subtype = chosen == subtypes.end() ? subtypes.front() : *chosen;
  const uint8_t word[4] = {static_cast<uint8_t>(subtype >> 24), static_cast<uint8_t>(subtype >> 16),
                           static_cast<uint8_t>(subtype >> 8), static_cast<uint8_t>(subtype)};
  ZSmartPtr<RFBNetworkDest> writer = m_writer;
  int32_t result = checked(unlocked([&] { return writer->writeBytes(word, 4); }));
  if (result < 0) return result;
  uint8_t accepted = 0;
  if ((result = readTransport(&accepted, 1)) < 0) return result;
  if (accepted != 1) return kZResultFail;
  if ((result = startTLS(subtype >= RFBVeNCryptSubtype::kTLSNone && subtype <= RFBVeNCryptSubtype::kTLSPlain)) < 0)
    return result;
  ZSmartPtr<RFBClient> engine = m_engine;
  if (group == RFBSecurityType::kVNC) {
    ZSmartPtr<ZString> password = m_vncSettings->vncPassword();
    return unlocked([&] { return engine->performVNCAuthentication(password.get()); });
  }
  if (group == RFBVeNCryptSubtype::kTLSPlain) {
    ZSmartPtr<ZString> user = m_vncSettings->plainUsername();
    ZSmartPtr<ZString> password = m_vncSettings->plainPassword();
    return unlocked([&] { return engine->sendPlainCredentials(user.get(), password.get()); });
  }
  return 0;
}

int32_t RFBConnection::serverInitAndSessionChoice() {
  ZSmartPtr<RFBClient> engine = m_engine;
  bool select = false;
  ZSmartPtr<ZString> consoleUser;
  bool wouldAsk = false;
  int32_t result = checked(unlocked([&] { return engine->readServerInit(&select, &consoleUser, &wouldAsk); }));
  if (result < 0 || !select) return result;
  for (;;) {
    if (m_reconnecting) {
      if (m_sessionChoice == -1) return kRFBResultPromptWhileReconnecting;
    } else if (m_flags & kFlagSeparateSession) {
      m_sessionChoice = 2;
    } else if (requestSessionSelect().count()) {
      const uint64_t ticket = m_answers;
      const bool wouldLogIn = m_vncSettings->securityType() == RFBSecurityType::kVNC;
      requestSessionSelect().fire(this, consoleUser.get(), wouldAsk, wouldLogIn);
      if ((result = waitForAnswer(ticket)) < 0) return result;
    } else {
      m_sessionChoice = 1;
    }
    // Sharing the console screen of a user who would be asked is the
    // request to ask.
    const uint8_t choice = wouldAsk && m_sessionChoice == 1 ? 0 : static_cast<uint8_t>(std::max(m_sessionChoice, 0));
    ZSmartPtr<RFBNetworkDest> writer = m_writer;
    if ((result = checked(unlocked([&] { return writer->writeSessionSelectReply(choice); }))) < 0) return result;
    if (choice == 0 && wouldAsk && !m_reconnecting && waitSessionSelect().count()) waitSessionSelect().fire(this);
    uint8_t answer = 1;
    if ((result = checked(unlocked([&] { return engine->readSessionSelectResult(&answer); }))) < 0) return result;
    if (answer == 0) return 0;
    if (m_reconnecting) return kRFBResultScreenSharingDeclined;
    const uint64_t ticket = m_answers;
    sessionSelectFailed().fire(this);
    if ((result = waitForAnswer(ticket)) < 0) return result;
  }
}
