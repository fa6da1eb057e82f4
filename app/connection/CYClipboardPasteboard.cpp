// Apple pasteboard data: groups of items, each a type name, a reserved word,
// tags naming the type in other schemes, and the type's bytes. Every count
// and length is an unsigned 32-bit big-endian number; a string is a length and
// that many UTF-8 bytes, length 0 meaning no string.

#include <cstring>

#include "app/connection/CYClipboard.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRandom.h"
#include "foundation/ZURL.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZImageDecoder.h"

namespace {

constexpr char kLogTag[] = "CYClipboard";
constexpr char kDynamicPrefix[] = "dyn.";
constexpr char kFileScheme[] = "file";

struct DefaultTag {
  const char* tagClass;
  const char* tag;
};

struct DefaultTags {
  const char* type;
  DefaultTag tags[4];
  int count;
};

// The tags written for a known type whose item carries none.
constexpr DefaultTags kDefaultTags[] = {
    {kCYClipboardTypeUTF8Text, {{"com.apple.ostype", "utf8"}, {"com.apple.nspboard-type", "NSStringPboardType"}}, 2},
    {kCYClipboardTypeUTF16Text, {{"com.apple.ostype", "utxt"}}, 1},
    {kCYClipboardTypeJPEG,
     {{"com.apple.ostype", "JPEG"}, {"public.filename-extension", "jpeg"}, {"public.mime-type", "image/jpeg"}},
     3},
    {kCYClipboardTypePNG,
     {{"com.apple.ostype", "PNGf"},
      {"com.apple.nspboard-type", "Apple PNG pasteboard type"},
      {"public.filename-extension", "png"},
      {"public.mime-type", "image/png"}},
     4},
    {kCYClipboardTypeGIF,
     {{"com.apple.ostype", "GIFf"}, {"public.filename-extension", "gif"}, {"public.mime-type", "image/gif"}},
     3},
    {kCYClipboardTypeTIFF,
     {{"com.apple.ostype", "TIFF"},
      {"com.apple.nspboard-type", "NeXT TIFF v4.0 pasteboard type"},
      {"public.filename-extension", "tif"},
      {"public.mime-type", "image/tiff"}},
     4},
    {kCYClipboardTypeBMP,
     {{"com.apple.ostype", "BMP "}, {"public.filename-extension", "bmp"}, {"public.mime-type", "image/bmp"}},
     3},
    {kCYClipboardTypeRTF,
     {{"com.apple.ostype", "RTF "},
      {"com.apple.nspboard-type", "NeXT Rich Text Format v1.0 pasteboard type"},
      {"public.filename-extension", "rtf"},
      {"public.mime-type", "text/rtf"}},
     4},
};

const DefaultTags* defaultTagsFor(const ZString* type) {
  for (const DefaultTags& entry : kDefaultTags)
    if (zIsText(type, entry.type)) return &entry;
  return nullptr;
}

class PasteboardWriter {
 public:
  PasteboardWriter() : m_bytes(ZMutableData::create()) {}

  void count(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    m_bytes->appendBytes(bytes, 4);
  }
  void bytes(const void* bytes, uint32_t length) {
    count(length);
    m_bytes->appendBytes(bytes, length);
  }
  void text(const char* utf8) { bytes(utf8, uint32_t(std::strlen(utf8))); }
  // A string without a UTF-8 form (a lone surrogate) goes as no string.
  void string(const ZString* string) {
    ZSmartPtr<ZData> utf8 = string ? string->dataUsingEncoding(kZStringEncodingUTF8) : nullptr;
    if (utf8 && utf8->length() <= UINT32_MAX) {
      bytes(utf8->bytes(), uint32_t(utf8->length()));
    } else {
      count(0);
    }
  }
  void tags(const ZArray* tags) {
    count(uint32_t(tags->count()));
    for (uint64_t i = 0; i < tags->count(); ++i) {
      const ZDictionary* tag = zCastBorrowed<ZDictionary>(tags->objectAtIndexNoRetain(i));
      string(tag ? tag->objectForKeyAs<ZString>(cyClipboardName<kCYClipboardTagClass>()).get() : nullptr);
      string(tag ? tag->objectForKeyAs<ZString>(cyClipboardName<kCYClipboardTag>()).get() : nullptr);
    }
  }
  void tags(const DefaultTags& defaults) {
    count(uint32_t(defaults.count));
    for (int i = 0; i < defaults.count; ++i) {
      text(defaults.tags[i].tagClass);
      text(defaults.tags[i].tag);
    }
  }

  ZSmartPtr<ZData> result() const { return m_bytes; }

 private:
  ZSmartPtr<ZMutableData> m_bytes;
};

// A cursor that never reads past the end: every read checks the bytes left
// first and, when they do not suffice, fails without moving.
class PasteboardReader {
 public:
  explicit PasteboardReader(const ZData* data) : m_bytes(data->bytes()), m_length(data->length()) {}

  bool atEnd() const { return m_position >= m_length; }
  uint64_t left() const { return m_length - m_position; }

  bool count(uint32_t* value) {
    if (left() < 4) return false;
    const uint8_t* p = m_bytes + m_position;
    *value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    m_position += 4;
    return true;
  }
  // A length and its bytes; *bytes stays null for length 0.
  bool block(const uint8_t** bytes, uint32_t* length) {
    uint32_t n = 0;
    if (!count(&n)) return false;
    if (left() < n) return false;
    *bytes = n ? m_bytes + m_position : nullptr;
    *length = n;
    m_position += n;
    return true;
  }
  // Null in *string for length 0 or bytes that are not UTF-8.
  bool string(ZSmartPtr<ZString>* string) {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!block(&bytes, &length)) return false;
    *string = length ? ZString::createWithBytes(bytes, length, kZStringEncodingUTF8) : nullptr;
    return true;
  }
  bool skip(uint64_t n) {
    if (left() < n) return false;
    m_position += n;
    return true;
  }

 private:
  const uint8_t* m_bytes;
  uint64_t m_length;
  uint64_t m_position = 0;
};

// One item as read, before it is stored.
struct PasteboardItem {
  ZSmartPtr<ZString> type;
  ZSmartPtr<ZMutableArray> tags;
  ZSmartPtr<ZData> data;
};

// Every item and every tag consumes bytes or fails, so counts that promise
// more than the data holds end at its end (-1) however large they are.
bool readItem(PasteboardReader& reader, PasteboardItem* item) {
  if (!reader.string(&item->type) || !reader.skip(4)) return false;
  uint32_t tagCount = 0;
  if (!reader.count(&tagCount)) return false;
  if (tagCount > 0) {
    item->tags = ZMutableArray::create();
    for (uint32_t i = 0; i < tagCount; ++i) {
      ZSmartPtr<ZString> tagClass, tag;
      if (!reader.string(&tagClass) || !reader.string(&tag)) return false;
      ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
      if (tagClass) entry->setObjectForKey(tagClass, const_cast<ZString*>(cyClipboardName<kCYClipboardTagClass>()));
      if (tag) entry->setObjectForKey(tag, const_cast<ZString*>(cyClipboardName<kCYClipboardTag>()));
      item->tags->addObject(entry);
    }
  }
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  if (!reader.block(&bytes, &length)) return false;
  if (length > 0) item->data = ZData::createWithBytes(bytes, length);
  return true;
}

bool isPNG(const ZData* data) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data->length() >= sizeof kSignature && std::memcmp(data->bytes(), kSignature, sizeof kSignature) == 0;
}

}  // namespace

ZSmartPtr<ZData> CYClipboard::appleData() const {
  PasteboardWriter writer;
  writer.count(uint32_t(m_types->count()));
  for (uint64_t i = 0; i < m_types->count(); ++i) {
    const ZString* type = zCastBorrowed<ZString>(m_types->objectAtIndexNoRetain(i));
    const ZDictionary* item = zCastBorrowed<ZDictionary>(m_items->objectAtIndexNoRetain(i));
    zLog(kLogTag, this, 2, "[%d] type %Z.", int32_t(i), type);
    if (type->hasPrefix(cyClipboardName<kDynamicPrefix>())) {
      writer.count(0);
    } else {
      writer.string(type);
    }
    writer.count(0);
    ZSmartPtr<ZArray> tags = item->objectForKeyAs<ZArray>(cyClipboardName<kCYClipboardItemTags>());
    const DefaultTags* defaults = tags ? nullptr : defaultTagsFor(type);
    if (tags) {
      writer.tags(tags.get());
    } else if (defaults) {
      writer.tags(*defaults);
    } else {
      writer.count(0);
    }
    // Data too long for the length field goes as a promise: a cut length
    // would make the peer read the rest as further items.
    ZSmartPtr<ZData> data = dataForType(type);
    if (data && data->length() > 0 && data->length() <= UINT32_MAX) {
      writer.bytes(data->bytes(), uint32_t(data->length()));
    } else {
      writer.count(0);
    }
  }
  return writer.result();
}

int32_t CYClipboard::loadAppleData(const ZData* data) {
  clear();
  if (!data) return 0;
  PasteboardReader reader(data);
  while (!reader.atEnd()) {
    uint32_t itemCount = 0;
    if (!reader.count(&itemCount)) return -1;
    for (uint32_t i = 0; i < itemCount; ++i) {
      PasteboardItem item;
      if (!readItem(reader, &item)) return -1;
      const ZString* type = item.type.get();
      if (zIsText(type, kCYClipboardTypeFileURL)) {
        if (!item.data) continue;
        ZSmartPtr<ZString> text = ZString::createWithData(item.data.get(), kZStringEncodingUTF8);
        ZSmartPtr<ZURL> url = ZURL::createWithString(text.get());
        // Only local file URLs name paths; the path is only remembered here,
        // never opened.
        ZSmartPtr<ZString> scheme = url ? url->scheme() : nullptr;
        if (scheme && scheme->compareWithOptions(cyClipboardName<kFileScheme>(), kZStringCaseInsensitive) == 0)
          m_filePaths->addObject(url->path());
        continue;
      }
      if (zIsText(type, kCYClipboardTypeDragImagePNG)) {
        if (item.data) loadDragImage(item.data.get());
        continue;
      }
      if (!type) item.type = uniqueDynamicType();
      ZSmartPtr<ZMutableDictionary> stored = setItem(item.type.get(), item.data.get());
      if (item.tags) stored->setObjectForKey(item.tags, const_cast<ZString*>(cyClipboardName<kCYClipboardItemTags>()));
    }
  }
  return 0;
}

void CYClipboard::loadDragImage(ZData* png) {
  m_bitmap = ZBitmapGeneric::create(kZBitmapFormatRGBA32);
  if (isPNG(png) && ZImageDecoder::decode(png, m_bitmap.get()) == 0) {
    m_rawData.reset(png);
    return;
  }
  m_bitmap = nullptr;
  m_rawData = nullptr;
}

ZSmartPtr<ZString> CYClipboard::uniqueDynamicType() const {
  for (;;) {
    const int32_t a = zRandom(), b = zRandom(), c = zRandom();
    ZSmartPtr<ZString> name = ZString::createWithCFormat("dyn.cy-%4.4x%4.4x%4.4x", a, b, c);
    if (indexOfType(name.get()) == ZArray::kNotFound) return name;
  }
}
