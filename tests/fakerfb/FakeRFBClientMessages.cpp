#include "tests/fakerfb/FakeRFBClientMessages.h"

#include <openssl/evp.h>

#include <cstring>

namespace fakerfb {

uint16_t be16(const Bytes& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes.at(offset) << 8 | bytes.at(offset + 1));
}

uint32_t be32(const Bytes& bytes, size_t offset) {
  return static_cast<uint32_t>(be16(bytes, offset)) << 16 | be16(bytes, offset + 2);
}

namespace {

bool readMore(const ReadExactly& read, ClientMessage* message, size_t length) {
  const size_t start = message->bytes.size();
  message->bytes.resize(start + length);
  return length == 0 || read(message->bytes.data() + start, length);
}

}  // namespace

bool readClientMessage(Peer& peer, ServerKind kind, ClientMessage* message) {
  std::string why;
  const bool read =
      readClientMessage([&](uint8_t* bytes, size_t length) { return peer.read(bytes, length); }, kind, message, &why);
  if (!why.empty()) peer.fail(why);
  return read;
}

bool readClientMessage(const ReadExactly& read, ServerKind kind, ClientMessage* message, std::string* why) {
  message->bytes.clear();
  if (!readMore(read, message, 1)) return false;
  message->type = message->bytes[0];
  const bool apple = kind == ServerKind::kApple;
  switch (message->type) {
    case 0: return readMore(read, message, 19);
    case 2: return readMore(read, message, 3) && readMore(read, message, 4u * be16(message->bytes, 2));
    case 3: return readMore(read, message, 9);
    case 4: return readMore(read, message, 7);
    case 5: return readMore(read, message, 5);
    case 6: {
      if (!readMore(read, message, 7)) return false;
      const int32_t length = static_cast<int32_t>(be32(message->bytes, 4));
      // A negative length is the extended form's payload with its flags.
      const int64_t payload = length >= 0 ? length : -static_cast<int64_t>(length);
      return readMore(read, message, static_cast<size_t>(payload));
    }
    case 8: return readMore(read, message, apple ? 9 : 3);
    case 9: return readMore(read, message, 15);
    case 10: return readMore(read, message, 3);
    case 11:
    case 13:
    case 14:
    case 20:
    case 21: return readMore(read, message, 7);
    case 12: return readMore(read, message, 5) && readMore(read, message, be16(message->bytes, 4));
    case 16: return readMore(read, message, 17);
    case 18: return readMore(read, message, 7) && (be16(message->bytes, 2) != 1 || readMore(read, message, 4));
    case 23: return readMore(read, message, 3) && readMore(read, message, be16(message->bytes, 2));
    case 31:
    case 32: return readMore(read, message, 15) && readMore(read, message, be32(message->bytes, 12));
    case 33: return readMore(read, message, 65);
    case 131:
    case 132:
    case 133: {
      // The number, then two strings (three for 133), each a 32-bit length
      // and its bytes.
      if (!readMore(read, message, 7)) return false;
      for (int field = 0; field < (message->type == 133 ? 3 : 2); ++field) {
        if (!readMore(read, message, 4)) return false;
        if (!readMore(read, message, be32(message->bytes, message->bytes.size() - 4))) return false;
      }
      return true;
    }
    case 34: return readMore(read, message, 5) && readMore(read, message, be32(message->bytes, 2));
    default:
      *why = "unknown client message type " + std::to_string(message->type);
      return false;
  }
}

Bytes appleEncryptionKeyUpdate(const uint8_t sessionKey[16], const uint8_t key[16], const uint8_t iv[16]) {
  uint8_t sealed[32];
  std::memcpy(sealed, key, 16);
  std::memcpy(sealed + 16, iv, 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr, sessionKey, nullptr);
  EVP_CIPHER_CTX_set_padding(context, 0);
  EVP_EncryptUpdate(context, sealed, &written, sealed, 32);
  EVP_CIPHER_CTX_free(context);
  Writer update;
  update.u8(0).u8(0).u16(1).u16(0).u16(0).u16(0).u16(0).u32(1103).u32(1).raw(sealed, 32);
  return update.bytes;
}

bool openAppleInput(const uint8_t key[16], const Bytes& message, AppleInputEvent* event, std::string* why) {
  if (message.size() != 18 || message[0] != 16) {
    *why = "not an 18-byte type 16 message";
    return false;
  }
  Bytes plain(message.begin(), message.end());
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  const bool opened = EVP_DecryptInit_ex(context, EVP_aes_128_ecb(), nullptr, key, nullptr) == 1 &&
                      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                      EVP_DecryptUpdate(context, plain.data() + 2, &written, message.data() + 2, 16) == 1 &&
                      written == 16;
  EVP_CIPHER_CTX_free(context);
  if (!opened) {
    *why = "the block does not decrypt";
    return false;
  }
  *event = {};
  event->keyboardTypeGiven = plain[1];
  event->microseconds = be32(plain, 8);
  if (plain[2] == 0xFF) {
    if (be16(plain, 12) != 0) {
      *why = "key event with non-zero bytes 12-13";
      return false;
    }
    event->isKey = true;
    event->down = plain[3] != 0;
    event->keysym = be32(plain, 4);
    event->keyboardType = be16(plain, 14);
    event->keyCode = be16(plain, 16);
    return true;
  }
  const bool zeros = plain[2] == 0 && plain[3] == 0 && be32(plain, 4) == 0;
  if (!zeros || plain[12] != 0xFF || plain[1] != 0) {
    *why = "neither a key nor a pointer block";
    return false;
  }
  event->buttonMask = plain[13];
  event->x = be16(plain, 14);
  event->y = be16(plain, 16);
  return true;
}

bool readGesture(const Bytes& message, Gesture* gesture, std::string* why) {
  if (message.size() < 8 || message[0] != 23 || message[1] != 0 || be16(message, 4) != 1) {
    *why = "not a gesture head";
    return false;
  }
  if (be16(message, 2) + 4u != message.size()) {
    *why = "length field does not match the message";
    return false;
  }
  *gesture = {};
  gesture->subtype = be16(message, 6);
  const char* layout = nullptr;
  switch (gesture->subtype) {
    case 1:
    case 2: layout = "ISS"; break;
    case 3:
    case 5: layout = "DSS"; break;
    case 4:
    case 7: layout = "SS"; break;
    case 6: layout = "IIFFFFFFIISS"; break;
    case 8: layout = "FFFIIISS"; break;
    case 11: layout = "SSSIIIIIIIIIISS"; break;
    default:
      *why = "unknown subtype " + std::to_string(gesture->subtype);
      return false;
  }
  size_t offset = 8;
  for (const char* field = layout; *field; ++field) {
    const size_t size = *field == 'S' ? 2 : *field == 'D' ? 8 : 4;
    if (offset + size > message.size()) {
      *why = "message shorter than its subtype's fields";
      return false;
    }
    if (*field == 'S') {
      gesture->integers.push_back(static_cast<int16_t>(be16(message, offset)));
    } else if (*field == 'I') {
      gesture->integers.push_back(static_cast<int32_t>(be32(message, offset)));
    } else if (*field == 'F') {
      const uint32_t bits = be32(message, offset);
      float value;
      std::memcpy(&value, &bits, 4);
      gesture->floats.push_back(value);
    } else {
      const uint64_t bits = static_cast<uint64_t>(be32(message, offset)) << 32 | be32(message, offset + 4);
      std::memcpy(&gesture->value, &bits, 8);
    }
    offset += size;
  }
  if (offset != message.size()) {
    *why = "message longer than its subtype's fields";
    return false;
  }
  return true;
}

}  // namespace fakerfb
