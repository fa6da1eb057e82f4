// The tagged message decoder on arbitrary bytes, against a reference indexer
// written from the wire format: the decoder must accept exactly the messages
// whose every field is whole, index the same fields, and read each field back
// as the reference sees it. Every accepted message is then written again
// field by field; that canonical form must index, and writing it once more
// must give the same bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/ZBinaryCoder.h"
#include "foundation/ZNull.h"
#include "foundation/ZString.h"
#include "foundation/ZWriteByteBuffer.h"

namespace {

struct Field {
  int64_t tag;
  uint64_t begin;
  uint64_t length;
  int64_t integer;
};

void check(bool condition) {
  if (!condition) std::abort();
}

// At most ten 7-bit groups, the tenth holding bit 63 alone; zigzag decoded.
bool referenceVarInt(const uint8_t* bytes, uint64_t size, uint64_t* position, int64_t* value) {
  uint64_t code = 0;
  for (uint64_t index = 0; index < 10 && *position + index < size; ++index) {
    const uint8_t byte = bytes[*position + index];
    if (index == 9 && (byte & 0x7F) > 1) return false;
    code |= static_cast<uint64_t>(byte & 0x7F) << (7 * index);
    if (!(byte & 0x80)) {
      *position += index + 1;
      const int64_t half = static_cast<int64_t>(code >> 1);
      *value = (code & 1) ? -half - 1 : half;
      return true;
    }
  }
  return false;
}

// The fields of a message that is whole, or false.
bool referenceIndex(const uint8_t* bytes, uint64_t size, std::vector<Field>* fields) {
  uint64_t position = 0;
  while (position < size) {
    Field field{};
    if (!referenceVarInt(bytes, size, &position, &field.tag)) return false;
    field.begin = position;
    switch (field.tag & 7) {
      case 0:
        if (!referenceVarInt(bytes, size, &position, &field.integer)) return false;
        field.length = position - field.begin;
        break;
      case 1: field.length = 4; break;
      case 2: field.length = 8; break;
      case 5: break;
      case 7: return false;
      default: {
        int64_t length = 0;
        if (!referenceVarInt(bytes, size, &position, &length) || length < 0) return false;
        field.begin = position;
        field.length = static_cast<uint64_t>(length);
      }
    }
    if (field.length > size - field.begin) return false;
    position = field.begin + field.length;
    fields->push_back(field);
  }
  return true;
}

// Checks the fields the reference found against the decoder and writes the
// ones that can be written again into the encoder (null: only check).
void checkFields(const uint8_t* bytes, const std::vector<Field>& fields, MDataDecoder* decoder, MDataEncoder* encoder,
                 uint32_t depth) {
  check(decoder->fieldCount() == fields.size());
  for (uint64_t index = 0; index < fields.size(); ++index) {
    const Field& field = fields[index];
    const int64_t key = field.tag >> 3;
    check(decoder->keyAtIndex(index) == key);
    uint64_t occurrence = 0;
    for (uint64_t earlier = 0; earlier < index; ++earlier) occurrence += (fields[earlier].tag >> 3) == key;
    const bool writable = encoder && ZBinaryCoding::isValidKey(key);
    const uint8_t* value = bytes + field.begin;
    ZSmartPtr<ZObject> object;
    const int32_t objectResult = decoder->decodeObject(&object, key, occurrence);
    int64_t integer = 0;
    check(decoder->decodeInteger(&integer, key, occurrence) == ((field.tag & 7) == 0 ? 0 : -9));
    switch (field.tag & 7) {
      case 0:
        check(integer == field.integer && objectResult == 0);
        if (writable) check(encoder->encodeInteger(integer, key) == 0);
        break;
      case 1:
      case 2: {
        double decoded = 0;
        check(decoder->decodeDouble(&decoded, key, occurrence) == 0 && objectResult == 0);
        uint64_t bits = 0;
        std::memcpy(&bits, value, field.length);
        const double expected =
            field.length == 4 ? std::bit_cast<float>(static_cast<uint32_t>(bits)) : std::bit_cast<double>(bits);
        check(std::memcmp(&decoded, &expected, sizeof(double)) == 0);
        if (writable)
          check((field.length == 4 ? encoder->encodeFloat(static_cast<float>(decoded), key)
                                   : encoder->encodeDouble(decoded, key)) == 0);
        break;
      }
      case 3: {
        ZSmartPtr<ZData> data;
        check(decoder->decodeData(&data, key, occurrence) == 0 && objectResult == 0);
        check(data->length() == field.length &&
              (field.length == 0 || !std::memcmp(data->bytes(), value, field.length)));
        check(decoder->decodeBytes(nullptr, field.length + 1, key, occurrence) == -1);
        if (writable) check(encoder->encodeBytes(data->bytes(), data->length(), key) == 0);
        break;
      }
      case 4: {
        ZSmartPtr<ZString> string;
        const int32_t result = decoder->decodeString(&string, key, occurrence);
        check(result == objectResult && (result == 0 || result == -1));
        if (result == 0 && writable) check(encoder->encodeString(string.get(), key) == 0);
        break;
      }
      case 5:
        check(objectResult == -9 && object.get() == ZNull::null().get());
        if (writable) check(encoder->encodeObject(nullptr, key) == 0);
        break;
      case 6: {
        check(objectResult == -1);
        ZSmartPtr<MDataDecoder> nested;
        const int32_t result = decoder->decodeNested(&nested, key, occurrence);
        std::vector<Field> inner;
        const bool whole = referenceIndex(value, field.length, &inner);
        if (depth >= ZBinaryCoding::kMaximumNesting || !whole) {
          check(result == -1 && !nested);
          break;
        }
        check(result == 0 && nested);
        ZSmartPtr<MDataEncoder> child = writable ? encoder->createNestedEncoder() : nullptr;
        checkFields(value, inner, nested.get(), child.get(), depth + 1);
        if (child) check(encoder->encodeNested(child.get(), key) == 0);
        break;
      }
    }
  }
}

// The canonical form of an indexed message whose fields the reference found.
std::vector<uint8_t> rewrite(const uint8_t* bytes, const std::vector<Field>& fields, MDataDecoder* decoder) {
  ZSmartPtr<ZWriteByteBuffer> buffer = ZWriteByteBuffer::create();
  ZSmartPtr<ZBinaryEncoder> encoder = ZBinaryEncoder::createWithStream(buffer.get());
  checkFields(bytes, fields, decoder, encoder.get(), 1);
  return {buffer->bytes(), buffer->bytes() + buffer->length()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // An exact-size copy so the sanitizer sees any read past the end.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(bytes, input, size);

  std::vector<Field> fields;
  const bool whole = referenceIndex(bytes, size, &fields);
  ZSmartPtr<ZBinaryDecoder> decoder = ZBinaryDecoder::create();
  const int32_t result = decoder->indexFields(bytes, size);
  check(result == (whole ? 0 : -1));
  if (whole) {
    const std::vector<uint8_t> canonical = rewrite(bytes, fields, decoder.get());
    std::vector<Field> canonicalFields;
    check(referenceIndex(canonical.data(), canonical.size(), &canonicalFields));
    ZSmartPtr<ZBinaryDecoder> again = ZBinaryDecoder::create();
    check(again->indexFields(canonical.data(), canonical.size()) == 0);
    check(rewrite(canonical.data(), canonicalFields, again.get()) == canonical);
  } else {
    // The fields before the first bad one stay readable.
    checkFields(bytes, fields, decoder.get(), nullptr, 1);
  }

  std::free(bytes);
  return 0;
}
