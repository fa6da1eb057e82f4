#include "app/vnc/RFBClient.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/screen/CYPLayer.h"
#include "app/screen/MCYPRenderer.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/RFBDecoderCursor.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "foundation/ZArray.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "security/DiffieHellman64.h"
#include "security/ZAESCryptor.h"
#include "security/ZDES.h"
#include "security/ZMD5.h"

namespace {

constexpr const char* kTag = "RFBClient";

ZSmartPtr<ZArray> numberArray(std::initializer_list<int32_t> values) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const int32_t value : values) array->addObject(ZNumber::numberWithInt(value));
  return array;
}

ZSmartPtr<ZArray> standardEncodings() {
  return numberArray({RFBEncoding::kTight, RFBEncoding::kZRLE, RFBEncoding::kZlib, RFBEncoding::kZlibHex,
                      RFBEncoding::kHextile, RFBEncoding::kCoRRE, RFBEncoding::kRRE, RFBEncoding::kCopyRect});
}

bool parseThreeDigits(const uint8_t* text, int32_t* value) {
  *value = 0;
  for (int i = 0; i < 3; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

// The UTF-8 bytes of a text, or none.
struct UTF8 {
  explicit UTF8(const ZString* text) : bytes(text ? text->utf8String() : nullptr), length(bytes ? std::strlen(bytes) : 0) {}
  const char* bytes;
  size_t length;
};

// Up to `room` bytes of the text at `offset` of a zeroed block.
void placeText(uint8_t* block, size_t offset, size_t room, const ZString* text) {
  const UTF8 utf8(text);
  if (utf8.length) std::memcpy(block + offset, utf8.bytes, std::min(utf8.length, room));
}

// DES in CBC mode whose initialisation vector is the key itself.
void desCBCWithKeyAsVector(const uint8_t key[8], uint8_t* bytes, size_t length) {
  ZDESKeySchedule schedule;
  desSetKey(&schedule, key, kZDESEncrypt);
  uint8_t chain[8];
  std::memcpy(chain, key, 8);
  for (size_t at = 0; at + 8 <= length; at += 8) {
    for (int i = 0; i < 8; ++i) bytes[at + i] ^= chain[i];
    desCryptBlock(&schedule, bytes + at, bytes + at);
    std::memcpy(chain, bytes + at, 8);
  }
  OPENSSL_cleanse(&schedule, sizeof schedule);
}

// Big numbers of one Apple exchange, freed and wiped together.
struct AppleNumbers {
  AppleNumbers()
      : context(BN_CTX_new()), generator(BN_new()), prime(BN_new()), serverPublic(BN_new()), privateValue(BN_secure_new()),
        clientPublic(BN_new()), secret(BN_secure_new()) {}
  ~AppleNumbers() {
    BN_free(generator);
    BN_free(prime);
    BN_free(serverPublic);
    BN_clear_free(privateValue);
    BN_free(clientPublic);
    BN_clear_free(secret);
    BN_CTX_free(context);
  }
  bool made() const {
    return context && generator && prime && serverPublic && privateValue && clientPublic && secret;
  }
  BN_CTX* context;
  BIGNUM* generator;
  BIGNUM* prime;
  BIGNUM* serverPublic;
  BIGNUM* privateValue;
  BIGNUM* clientPublic;
  BIGNUM* secret;
};

}  // namespace

RFBClient::RFBClient(int32_t pixelChoice16, int32_t pixelChoice32, RFBFramebuffer* frameBuffer, CYPLayer* layer,
                     MCYPRenderer* renderer, RFBSettings* settings)
    : m_settings(settings),
      m_framebuffer(frameBuffer),
      m_layer(layer),
      m_renderer(renderer),
      m_pixelChoice16(pixelChoice16),
      m_pixelChoice32(pixelChoice32) {}

RFBClient::~RFBClient() = default;

void RFBClient::attachStreams(ZInputStream* input, ZOutputStream* output) {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<RFBNetworkSource> source(new RFBNetworkSource(input));
  {
    std::lock_guard streams(m_streamsMutex);
    m_source = source;
    if (output) m_writer = ZSmartPtr<RFBNetworkDest>(new RFBNetworkDest(output));
  }
  m_cursorDecoder = ZSmartPtr<RFBDecoderCursor>(new RFBDecoderCursor(m_pixelChoice32));
  m_appleCursorDecoder = ZSmartPtr<RFBDecoderAppleCursor>(new RFBDecoderAppleCursor(m_pixelChoice32));
  m_cursorDecoder->attach(source.get(), m_framebuffer.get());
  m_appleCursorDecoder->attach(source.get(), m_framebuffer.get());
}

void RFBClient::setDelegate(MRFBClientDelegate* delegate) {
  std::lock_guard lock(m_mutex);
  m_delegate = delegate;
}

void RFBClient::setType34Constants(const RFBType34Constants& constants) {
  std::lock_guard lock(m_mutex);
  m_type34 = constants;
}

ZSmartPtr<RFBNetworkSource> RFBClient::source() {
  std::lock_guard lock(m_streamsMutex);
  return m_source;
}

ZSmartPtr<RFBNetworkDest> RFBClient::writer() {
  std::lock_guard lock(m_streamsMutex);
  return m_writer;
}

// --- Protocol version

int32_t RFBClient::readProtocolVersion(ZSmartPtr<ZString>* version) {
  std::lock_guard lock(m_mutex);
  uint8_t text[13] = {};
  if (const int32_t result = m_source->readExactly(text, 12); result < 0) return result;
  int32_t major = 0;
  int32_t minor = 0;
  // A minor number that does not parse makes the whole line unusable.
  if (std::memcmp(text, "RFB ", 4) != 0 || !parseThreeDigits(text + 4, &major) || text[7] != '.' ||
      !parseThreeDigits(text + 8, &minor)) {
    zLog(kTag, this, 1, "protocol version string invalid.");
    return kRFBResultVersionInvalid;
  }
  m_major = major;
  m_minor = minor;
  if (major < 3 || (major == 3 && minor < 3)) return kRFBResultVersionUnsupported;
  if (m_settings) {
    if (major == 3 && minor == 889) {
      m_settings->setServerType(zString("apple").get());
      m_settings->setHostOS(zString("macosx").get());
      m_settings->setSupportedEncodings(numberArray({RFBEncoding::kMVS, RFBEncoding::kZlib, RFBEncoding::kZRLE}).get());
    } else if (major == 3) {
      if (m_settings->isAppleServer()) m_settings->setServerType(zString("serverType.auto").get());
      m_settings->setSupportedEncodings(standardEncodings().get());
    } else {
      m_settings->setServerType(zString("realvnc").get());
      m_settings->setSupportedEncodings(standardEncodings().get());
    }
  }
  m_is38 = major == 3 && minor > 7 && minor != 889;
  if (version) *version = ZString::createWithBytes(text, 12, kZStringEncodingUTF8);
  return 0;
}

bool RFBClient::usesLegacySecurity() {
  std::lock_guard lock(m_mutex);
  return m_major == 3 && m_minor < 7;
}

// --- Security types and results

ZSmartPtr<ZString> RFBClient::readReason(int32_t* result) {
  uint8_t lengthBytes[4];
  if ((*result = m_source->readExactly(lengthBytes, 4)) < 0) return nullptr;
  const uint32_t length = rfbBE32(lengthBytes);
  if (length > kLargestReason) {
    zLog(kTag, this, 1, "refused reason of %u bytes.", length);
    *result = kZResultFail;
    return nullptr;
  }
  // The terminator's byte is added once the text has come.
  if ((*result = m_source->readIntoInputBuffer(length, true)) < 0) return nullptr;
  if ((*result = m_source->reserveInputBuffer(uint64_t{length} + 1)) < 0) return nullptr;
  char* text = reinterpret_cast<char*>(m_source->inputBuffer());
  text[length] = 0;
  zLog(kTag, this, 2, "authentication error message = \"%s\".", text);
  ZSmartPtr<ZString> reason = ZString::createWithUTF8String(text);
  return reason ? reason : zString("");
}

int32_t RFBClient::readSecurityTypes(std::vector<int32_t>* types, bool* ultra, bool* tls, bool* veNCrypt) {
  std::lock_guard lock(m_mutex);
  types->clear();
  *ultra = false;
  int32_t result = 0;
  auto refusal = [&]() {
    ZSmartPtr<ZString> reason = readReason(&result);
    if (result < 0) return result;
    if (reason->isEqual(zString("Management application is open.").get())) return kRFBResultManagementAppOpen;
    setFailureReason(reason);
    return kRFBResultExtendedSecurityError;
  };
  if (m_major == 3 && m_minor < 7) {
    uint8_t word[4];
    if ((result = m_source->readExactly(word, 4)) < 0) return result;
    const uint32_t type = rfbBE32(word);
    if (type == RFBSecurityType::kNone || type == RFBSecurityType::kVNC) {
      types->push_back(static_cast<int32_t>(type));
    } else if (type == RFBSecurityType::kInvalid) {
      return refusal();
    } else if (type == RFBSecurityType::kMSLogonIILegacy) {
      types->push_back(RFBSecurityType::kMSLogonII);
      *ultra = true;
    } else {
      return kZResultFail;
    }
    return 0;
  }
  uint8_t count = 0;
  if ((result = m_source->readExactly(&count, 1)) < 0) return result;
  if (count == 0) return refusal();
  if ((result = m_source->readIntoInputBuffer(count, true)) < 0) return result;
  const uint8_t* offered = m_source->inputBuffer();
  for (uint32_t i = 0; i < count; ++i) {
    switch (const uint8_t type = offered[i]) {
      case RFBSecurityType::kUltra: *ultra = true; break;
      case RFBSecurityType::kAnonymousTLS: *tls = true; break;
      case RFBSecurityType::kVeNCrypt:
        *veNCrypt = true;
        types->push_back(type);
        break;
      case RFBSecurityType::kType34:
        if (m_type34) types->push_back(type);
        break;
      case RFBSecurityType::kNone:
      case RFBSecurityType::kVNC:
      case RFBSecurityType::kAppleLogin:
      case RFBSecurityType::kAppleAskObserve:
      case RFBSecurityType::kAppleAskControl:
      case RFBSecurityType::kMSLogonII: types->push_back(type); break;
      default: break;
    }
  }
  return 0;
}

int32_t RFBClient::readSecurityResult(int32_t* status) {
  std::lock_guard lock(m_mutex);
  uint8_t word[4];
  if (const int32_t result = m_source->readExactly(word, 4); result < 0) return result;
  setFailureReason(nullptr);
  const uint32_t value = rfbBE32(word);
  if (value == 1 && m_is38) {
    int32_t result = 0;
    ZSmartPtr<ZString> reason = readReason(&result);
    if (result < 0) return result;
    setFailureReason(reason);
    zLog(kTag, this, 2, "error message = \"%s\".", reason->utf8String());
  }
  switch (value) {
    case 0: *status = 0; break;
    case 2: *status = kRFBResultAuthTooMany; break;
    case 0xFFFFFFFF: *status = kRFBResultAuthOutcomeAllOnes; break;
    case 0x00170040: *status = kRFBResultAuthOutcome0x00170040; break;
    case 0x01000000: *status = kRFBResultScreenSharingDeclined; break;
    default: *status = kRFBResultAuthFailed; break;
  }
  return 0;
}

ZSmartPtr<ZString> RFBClient::failureReason() {
  std::lock_guard lock(m_failureMutex);
  return m_failureReason;
}

void RFBClient::setFailureReason(ZSmartPtr<ZString> reason) {
  std::lock_guard lock(m_failureMutex);
  m_failureReason = std::move(reason);
}

// --- Authentication exchanges

int32_t RFBClient::performVNCAuthentication(const ZString* password) {
  std::lock_guard lock(m_mutex);
  zLog(kTag, this, 2, "performing VNC authentication.");
  if (!password) return kZResultFail;
  uint8_t key[8] = {};
  placeText(key, 0, sizeof key, password);
  uint8_t challenge[16];
  if (const int32_t result = m_source->readExactly(challenge, 16); result < 0) {
    OPENSSL_cleanse(key, sizeof key);
    return result;
  }
  ZDESKeySchedule schedule;
  desSetKey(&schedule, key, kZDESEncrypt);
  desCryptBlock(&schedule, challenge, challenge);
  desCryptBlock(&schedule, challenge + 8, challenge + 8);
  OPENSSL_cleanse(&schedule, sizeof schedule);
  OPENSSL_cleanse(key, sizeof key);
  return m_writer->writeBytes(challenge, 16);
}

int32_t RFBClient::performAppleAuthentication(const ZString* user, const ZString* password) {
  std::lock_guard lock(m_mutex);
  uint8_t head[4];
  if (const int32_t result = m_source->readExactly(head, 4); result < 0) return result;
  const uint32_t generatorValue = rfbBE16(head);
  const uint32_t keyLength = rfbBE16(head + 2);
  if (keyLength == 0 || keyLength > kLargestAppleKeyLength) {
    zLog(kTag, this, 1, "refused Diffie-Hellman key length %u.", keyLength);
    return kZResultFail;
  }
  if (m_source->reserveInputBuffer(128 + uint64_t{keyLength} * 2) < 0) return kZResultFail;
  if (const int32_t result = m_source->readIntoInputBuffer(uint64_t{keyLength} * 2, false); result < 0) return result;
  const uint8_t* wire = m_source->inputBuffer();

  // A degenerate group or public value would give a secret anyone can guess
  // (or a modulus the arithmetic cannot use): refuse before any big-number
  // work. Big-endian numbers of one length compare as their bytes do.
  const uint8_t* prime = wire;
  const uint8_t* serverPublic = wire + keyLength;
  std::vector<uint8_t> primeMinusOne(prime, prime + keyLength);
  std::vector<uint8_t> generator(keyLength, 0);
  generator[keyLength - 1] = static_cast<uint8_t>(generatorValue);
  if (keyLength >= 2) generator[keyLength - 2] = static_cast<uint8_t>(generatorValue >> 8);
  primeMinusOne[keyLength - 1] &= 0xFE;
  auto aboveOne = [keyLength](const uint8_t* value) {
    return value[keyLength - 1] > 1 || std::any_of(value, value + keyLength - 1, [](uint8_t b) { return b != 0; });
  };
  auto inside = [&](const uint8_t* value) {
    return aboveOne(value) && std::memcmp(value, primeMinusOne.data(), keyLength) < 0;
  };
  if (!(prime[keyLength - 1] & 1) || !aboveOne(prime) || (keyLength < 2 && generatorValue > 0xFF) ||
      !inside(generator.data()) || !inside(serverPublic)) {
    zLog(kTag, this, 1, "refused Diffie-Hellman parameters.");
    return kRFBResultAuthFailed;
  }

  AppleNumbers numbers;
  if (!numbers.made()) return kZResultFail;
  BN_set_word(numbers.generator, generatorValue);
  BN_bin2bn(prime, static_cast<int>(keyLength), numbers.prime);
  BN_bin2bn(serverPublic, static_cast<int>(keyLength), numbers.serverPublic);

  std::vector<uint8_t> scratch(keyLength);
  if (zRandomBytes(scratch.data(), keyLength) < 0) return kZResultFail;
  BN_bin2bn(scratch.data(), static_cast<int>(keyLength), numbers.privateValue);
  if (!BN_mod_exp(numbers.clientPublic, numbers.generator, numbers.privateValue, numbers.prime, numbers.context) ||
      !BN_mod_exp(numbers.secret, numbers.serverPublic, numbers.privateValue, numbers.prime, numbers.context))
    return kZResultFail;

  // The secret is digested as a fixed-width big-endian number, padded at the
  // front like the public value: a short secret padded at the end would make
  // about one login in 256 fail.
  BN_bn2binpad(numbers.secret, scratch.data(), static_cast<int>(keyLength));
  uint8_t key[kZMD5DigestLength];
  md5Digest(scratch.data(), keyLength, key);
  OPENSSL_cleanse(scratch.data(), scratch.size());
  m_sessionCryptor = ZAESCryptorECB::create(key, 128);
  m_streamCryptor = ZAESCryptorCBC::create(key, 128, nullptr);
  OPENSSL_cleanse(key, sizeof key);
  if (!m_sessionCryptor || !m_streamCryptor) return kZResultFail;

  std::vector<uint8_t> reply(128 + keyLength, 0);
  placeText(reply.data(), 0, 63, user);
  placeText(reply.data(), 64, 63, password);
  const int32_t encrypted = m_sessionCryptor->encryptBytes(reply.data(), 128, reply.data());
  BN_bn2binpad(numbers.clientPublic, reply.data() + 128, static_cast<int>(keyLength));
  const int32_t result = encrypted < 0 ? encrypted : m_writer->writeBytes(reply.data(), reply.size());
  OPENSSL_cleanse(reply.data(), 128);
  return result;
}

int32_t RFBClient::performType34Authentication() {
  std::lock_guard lock(m_mutex);
  if (!m_type34) return kZResultFail;
  uint8_t block[16];
  if (const int32_t result = m_source->readExactly(block, 16); result < 0) return result;
  ZSmartPtr<ZAESCryptorECB> cryptor = ZAESCryptorECB::create(m_type34->key, 128);
  if (!cryptor || cryptor->decryptBytes(block, 16, block) < 0) return kZResultFail;
  unsigned carry = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned sum = block[i] + m_type34->addend[i] + carry;
    block[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  if (cryptor->encryptBytes(block, 16, block) < 0) return kZResultFail;
  if (const int32_t result = m_writer->writeBytes(block, 16); result < 0) return result;
  return m_source->readExactly(block, 16);
}

int32_t RFBClient::performMSLogonAuthentication(const ZString* user, const ZString* password) {
  ZSmartPtr<RFBNetworkSource> input = source();
  ZSmartPtr<RFBNetworkDest> output = writer();
  uint8_t wire[24];
  if (const int32_t result = input->readExactly(wire, 24); result < 0) return result;
  const uint64_t generator = bytesToInt64BE(wire);
  const uint64_t modulus = bytesToInt64BE(wire + 8);
  const uint64_t serverPublic = bytesToInt64BE(wire + 16);
  // A modulus of 0 or 1 leaves nothing to agree on; values outside the group
  // would give a key anyone can guess.
  if (modulus <= 1 || generator <= 1 || generator >= modulus || serverPublic == 0 || serverPublic >= modulus) {
    zLog(kTag, this, 1, "refused MS-Logon parameters.");
    return kZResultFail;
  }
  DiffieHellman64 exchange(generator, modulus);
  uint64_t clientPublic = 0;
  if (exchange.generatePublicValue(&clientPublic) < 0) return kZResultFail;
  uint8_t number[8];
  int64ToBytesBE(clientPublic, number);
  if (const int32_t result = output->writeBytes(number, 8); result < 0) return result;
  uint8_t key[8];
  int64ToBytesBE(exchange.computeSharedKey(serverPublic), key);
  uint8_t userBlock[256] = {};
  uint8_t passwordBlock[64] = {};
  placeText(userBlock, 0, sizeof userBlock, user);
  placeText(passwordBlock, 0, sizeof passwordBlock, password);
  desCBCWithKeyAsVector(key, userBlock, sizeof userBlock);
  desCBCWithKeyAsVector(key, passwordBlock, sizeof passwordBlock);
  OPENSSL_cleanse(key, sizeof key);
  int32_t result = output->writeBytes(userBlock, sizeof userBlock);
  if (result == 0) result = output->writeBytes(passwordBlock, sizeof passwordBlock);
  return result;
}

int32_t RFBClient::sendPlainCredentials(const ZString* user, const ZString* password) {
  std::lock_guard lock(m_mutex);
  const UTF8 name(user);
  const UTF8 secret(password);
  std::vector<uint8_t> message(8);
  for (int i = 0; i < 4; ++i) {
    message[i] = static_cast<uint8_t>(name.length >> (24 - 8 * i));
    message[4 + i] = static_cast<uint8_t>(secret.length >> (24 - 8 * i));
  }
  message.insert(message.end(), name.bytes, name.bytes + name.length);
  message.insert(message.end(), secret.bytes, secret.bytes + secret.length);
  const int32_t result = m_writer->writeBytes(message.data(), message.size());
  OPENSSL_cleanse(message.data(), message.size());
  return result;
}

// --- ServerInit and the session selection

int32_t RFBClient::readServerInit(bool* sessionSelect, ZSmartPtr<ZString>* consoleUser, bool* wouldAsk) {
  std::lock_guard lock(m_mutex);
  *sessionSelect = false;
  uint8_t head[24];
  if (const int32_t result = m_source->readExactly(head, 24); result < 0) return result;
  const int64_t width = rfbBE16(head);
  const int64_t height = rfbBE16(head + 2);
  const uint32_t nameLength = rfbBE32(head + 20);
  if (!isScreenSizeAllowed(width, height) || nameLength > kLargestDesktopName) {
    zLog(kTag, this, 1, "refused ServerInit of %lld x %lld, name of %u bytes.", static_cast<long long>(width),
         static_cast<long long>(height), nameLength);
    return kRFBResultInvalidFramebuffer;
  }
  m_width = width;
  m_height = height;
  const ZIntRect screen{0, 0, width, height};
  if (m_renderer) m_renderer->setDesktopRect(screen);
  if (m_framebuffer) {
    int32_t resized = 0;
    {
      CYPLayerLock lock(*m_framebuffer);
      resized = m_framebuffer->resize(width, height);
      if (m_layer) {
        m_layer->setFrameRect(screen);
        m_layer->setContentRect(screen);
      }
    }
    if (resized < 0) return resized;
  }
  std::memcpy(m_pixelFormat, head + 4, 16);

  // The terminator's byte is added once the name has come.
  if (const int32_t result = m_source->readIntoInputBuffer(nameLength, true); result < 0) return result;
  if (m_source->reserveInputBuffer(uint64_t{nameLength} + 1) < 0) return kZResultFail;
  uint8_t* name = m_source->inputBuffer();
  name[nameLength] = 0;
  // The Apple form begins with a zero byte and carries the flags word and
  // the capability set before the name; a shorter field is a plain name.
  if (nameLength < 22 || name[0] != 0) return 0;
  const uint32_t flags = rfbBE32(name + 2);
  m_observeOnly = flags & 1;
  std::memcpy(m_capabilities, name + 6, 16);
  if (m_settings) {
    if (isFeatureBitSet(20)) m_settings->setAppleDisplayTypeSupported(true);
    if (!isFeatureBitSet(11) && !isFeatureBitSet(12) && !isFeatureBitSet(13)) m_settings->setAppleServer10_4(true);
  }
  if (!(flags & 4)) return 0;
  *sessionSelect = true;
  uint8_t console[76 + 1] = {};
  if (const int32_t result = m_source->readExactly(console, 76); result < 0) return result;
  const uint32_t sessions = rfbBE32(console + 4);
  if (!(sessions & 3)) return kRFBResultInvalidFramebuffer;
  if (consoleUser) *consoleUser = ZString::createWithUTF8String(reinterpret_cast<const char*>(console + 12));
  if (wouldAsk) *wouldAsk = !(sessions & 2);
  return 0;
}

int32_t RFBClient::readSessionSelectResult(uint8_t* answer) {
  ZSmartPtr<RFBNetworkSource> input = source();
  uint8_t lengthBytes[2];
  if (const int32_t result = input->readExactly(lengthBytes, 2); result < 0) return result;
  const uint32_t length = rfbBE16(lengthBytes);
  if (length < 3) {
    const int32_t result = input->skip(length);
    return result < 0 ? result : kZResultFail;
  }
  uint8_t first[3];
  if (const int32_t result = input->readExactly(first, 3); result < 0) return result;
  *answer = first[2];
  return input->skip(length - 3);
}

// --- What the handshake found

bool RFBClient::isObserveOnly() {
  std::lock_guard lock(m_mutex);
  return m_observeOnly;
}

bool RFBClient::isFeatureBitSet(uint32_t n) {
  std::lock_guard lock(m_mutex);
  return n < 128 && (m_capabilities[n / 8] >> (7 - n % 8) & 1);
}

int32_t RFBClient::majorVersion() {
  std::lock_guard lock(m_mutex);
  return m_major;
}

int32_t RFBClient::minorVersion() {
  std::lock_guard lock(m_mutex);
  return m_minor;
}

ZIntSize RFBClient::remoteScreenSize() {
  std::lock_guard lock(m_mutex);
  return {m_width, m_height};
}

void RFBClient::currentPixelFormat(uint8_t out[16]) {
  std::lock_guard lock(m_mutex);
  std::memcpy(out, m_pixelFormat, 16);
}

int32_t RFBClient::framebufferPixelFormat() {
  std::lock_guard lock(m_mutex);
  return m_framebufferFormat;
}

ZSmartPtr<ZAESCryptorECB> RFBClient::sessionCryptor() {
  std::lock_guard lock(m_mutex);
  return m_sessionCryptor;
}

ZSmartPtr<ZAESCryptorCBC> RFBClient::streamCryptor() {
  std::lock_guard lock(m_mutex);
  return m_streamCryptor;
}

// --- Client messages through the engine

int32_t RFBClient::setEncodings(const ZArray* encodings, bool appleExtensions) {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZMutableArray> list = encodings ? ZMutableArray::createWithArray(encodings) : ZMutableArray::create();
  auto appendOnce = [&](int32_t encoding) {
    for (uint64_t i = 0; i < list->count(); ++i) {
      const ZNumber* number = zCastBorrowed<ZNumber>(list->objectAtIndexNoRetain(i));
      if (number && number->intValue() == encoding) return;
    }
    list->addObject(ZNumber::numberWithInt(encoding));
  };
  if (appleExtensions) {
    appendOnce(RFBPseudoEncoding::kAppleDisplayInformation);
    appendOnce(RFBPseudoEncoding::kAppleUserNameAndIcon);
  }
  appendOnce(RFBPseudoEncoding::kDesktopSize);
  const int32_t result = m_writer->writeSetEncodings(list.get());
  if (result < 0) return result;
  uint64_t announced = 0;
  for (uint64_t i = 0; i < list->count(); ++i) {
    if (const ZNumber* number = zCastBorrowed<ZNumber>(list->objectAtIndexNoRetain(i)))
      announced |= encodingBit(number->intValue());
  }
  m_announced.fetch_or(announced);
  return 0;
}

int32_t RFBClient::setPixelFormat(int32_t bitsPerPixel) {
  std::lock_guard lock(m_mutex);
  // The formats the engine asks for, by depth and pixel choice, with the
  // frame-buffer format each stands for.
  struct Format {
    uint8_t bitsPerPixel, depth;
    uint16_t redMax, greenMax, blueMax;
    uint8_t redShift, greenShift, blueShift;
    int32_t framebufferFormat;
  };
  static constexpr Format k8 = {8, 8, 7, 7, 3, 0, 3, 6, 5};
  static constexpr Format k555 = {16, 16, 31, 31, 31, 10, 5, 0, 1};
  static constexpr Format k565 = {16, 16, 31, 63, 31, 11, 5, 0, 3};
  static constexpr Format kRedLow = {32, 24, 255, 255, 255, 0, 8, 16, 0};
  static constexpr Format kBlueLow = {32, 24, 255, 255, 255, 16, 8, 0, 2};
  const Format* chosen = nullptr;
  switch (bitsPerPixel) {
    case 8: chosen = &k8; break;
    case 16: chosen = m_pixelChoice16 == 1 ? &k555 : &k565; break;
    case 32: chosen = m_pixelChoice32 == 0 ? &kRedLow : &kBlueLow; break;
    default: return kZResultFail;
  }
  const uint8_t format[16] = {chosen->bitsPerPixel,
                              chosen->depth,
                              0,
                              1,
                              static_cast<uint8_t>(chosen->redMax >> 8),
                              static_cast<uint8_t>(chosen->redMax),
                              static_cast<uint8_t>(chosen->greenMax >> 8),
                              static_cast<uint8_t>(chosen->greenMax),
                              static_cast<uint8_t>(chosen->blueMax >> 8),
                              static_cast<uint8_t>(chosen->blueMax),
                              chosen->redShift,
                              chosen->greenShift,
                              chosen->blueShift};
  m_framebufferFormat = chosen->framebufferFormat;
  const int32_t result = m_writer->writeSetPixelFormat(format);
  if (result == 0) std::memcpy(m_pixelFormat, format, 16);
  return result;
}

int32_t RFBClient::requestUpdate(bool incremental, const ZIntRect& rect) {
  std::lock_guard lock(m_mutex);
  if (rect.width != 0 || rect.height != 0)
    return m_writer->writeFramebufferUpdateRequest(rect.x, rect.y, rect.width, rect.height, incremental);
  const ZIntRect screen = m_renderer ? m_renderer->desktopRect() : ZIntRect{0, 0, m_width, m_height};
  return m_writer->writeFramebufferUpdateRequest(0, 0, screen.width, screen.height, incremental);
}

// --- Streams

int32_t RFBClient::waitForData(double seconds) {
  ZSmartPtr<RFBNetworkSource> input = source();
  return input ? input->waitForDataWithTimeout(seconds) : kZResultFail;
}

void RFBClient::stop() {
  if (ZSmartPtr<RFBNetworkSource> input = source()) input->cancel();
  if (ZSmartPtr<RFBNetworkDest> output = writer()) output->cancel();
}
