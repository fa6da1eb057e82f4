#pragma once
// The clipboard that the session screen and the protocol sessions hand each
// other: an ordered list of clipboard types (uniform type identifiers such as
// "public.png", or dynamic types "dyn.…"), each with an item dictionary that
// may hold the type's bytes under "data". A type listed without data is a
// promise: the other side knows the type exists and can ask for it.
//
// Beside the types, a clipboard read from Apple pasteboard data keeps the
// local paths of the file URLs it carried and the decoded drag image with its
// PNG bytes; none of these is ever written back out.
//
// No lock: one thread fills a clipboard and then hands it to another, and
// stops touching it once it has.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmap.h"

// The type identifiers of the typed operations.
inline constexpr char kCYClipboardTypeUTF8Text[] = "public.utf8-plain-text";
inline constexpr char kCYClipboardTypeUTF16ExternalText[] = "public.utf16-external-plain-text";
inline constexpr char kCYClipboardTypeUTF16Text[] = "public.utf16-plain-text";
inline constexpr char kCYClipboardTypePNG[] = "public.png";
inline constexpr char kCYClipboardTypeJPEG[] = "public.jpeg";
inline constexpr char kCYClipboardTypeGIF[] = "com.compuserve.gif";
inline constexpr char kCYClipboardTypeTIFF[] = "public.tiff";
inline constexpr char kCYClipboardTypeRTF[] = "public.rtf";
inline constexpr char kCYClipboardTypeBMP[] = "com.microsoft.bmp";
inline constexpr char kCYClipboardTypeHTML[] = "public.html";
inline constexpr char kCYClipboardTypeDIB[] = "com.microsoft.dib";
inline constexpr char kCYClipboardTypeDIBV5[] = "com.microsoft.dibv5";
// Read from Apple pasteboard data but never listed: a file URL whose path
// joins the file-path list, and the PNG image of the dragged items.
inline constexpr char kCYClipboardTypeFileURL[] = "public.file-url";
inline constexpr char kCYClipboardTypeDragImagePNG[] = "com.apple.remotedesktop.dragimage-png";

// Keys of an item dictionary and of a tag dictionary.
inline constexpr char kCYClipboardItemData[] = "data";
inline constexpr char kCYClipboardItemTags[] = "tags";
inline constexpr char kCYClipboardTagClass[] = "tagClass";
inline constexpr char kCYClipboardTag[] = "tag";

// One shared immutable string for each of the names above.
template <const char* kName>
const ZString* cyClipboardName() {
  static const ZSmartPtr<ZString>& name = zNeverDestroyed(zString(kName));
  return name.get();
}

class CYClipboard : public ZObject {
 public:
  static constexpr char kClassName[] = "CYClipboard";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYClipboard, ZObject>(this, name); }

  static ZSmartPtr<CYClipboard> create();
  CYClipboard();

  // Generic entries.

  // Lists the type with a new item holding the data (a promise without data).
  // A type already listed keeps its position, and its earlier data and tags
  // are gone. Returns the new item.
  ZSmartPtr<ZMutableDictionary> setItem(const ZString* type, ZData* data);
  // Null when the type is not listed.
  ZSmartPtr<ZMutableDictionary> itemForType(const ZString* type) const;
  // Null when the type is not listed, is a promise, or holds something else.
  ZSmartPtr<ZData> dataForType(const ZString* type) const;
  // The live list, not a copy: read it, never change it (the items and the
  // type index follow its order).
  ZSmartPtr<ZMutableArray> types() const { return m_types; }
  // Empties the types, the file-path list, and drops the drag image.
  void clear();
  // Clears, then lists each string key with (a mutable copy of) its
  // dictionary value, in the dictionary's order; pairs of other kinds are
  // skipped. Null only clears.
  void setItems(const ZDictionary* items);
  void removeType(const ZString* type);
  // A listed type keeps its place with empty data, which counts as data.
  void clearDataForType(const ZString* type);
  bool isEmpty() const { return m_types->count() == 0; }
  // True when no listed type has data (an empty data counts as data).
  bool hasNoData() const;
  uint64_t totalDataLength() const;
  // The type with the longest data, the first of equals; null when no type
  // has data longer than 0.
  ZSmartPtr<ZString> largestType() const;
  // The types, and the items too when there is any data.
  ZSmartPtr<ZString> description() const override;

  // Typed entries: each works on its fixed type. A null store lists the type
  // as a promise. The stores return 0.

  // Stored in UTF-8, UTF-16 big-endian and UTF-16 little-endian at once,
  // without byte-order marks; an encoding that cannot hold the text leaves
  // its type listed without data.
  int32_t setText(const ZString* text);
  // The UTF-8 text, else the external UTF-16 text (little-endian behind FF FE,
  // the mark kept as U+FEFF; big-endian otherwise), else the little-endian
  // UTF-16 text: the first of them with data, null when its bytes do not
  // decode.
  ZSmartPtr<ZString> text() const;
  bool hasText() const;
  static bool isTextType(const ZString* type);

  int32_t setPNG(ZData* data) { return setFixed<kCYClipboardTypePNG>(data); }
  ZSmartPtr<ZData> png() const { return fixedData<kCYClipboardTypePNG>(); }
  bool hasPNG() const { return lists<kCYClipboardTypePNG>(); }
  static bool isPNGType(const ZString* type) { return isFixed<kCYClipboardTypePNG>(type); }

  int32_t setJPEG(ZData* data) { return setFixed<kCYClipboardTypeJPEG>(data); }
  ZSmartPtr<ZData> jpeg() const { return fixedData<kCYClipboardTypeJPEG>(); }
  bool hasJPEG() const { return lists<kCYClipboardTypeJPEG>(); }
  static bool isJPEGType(const ZString* type) { return isFixed<kCYClipboardTypeJPEG>(type); }

  int32_t setGIF(ZData* data) { return setFixed<kCYClipboardTypeGIF>(data); }
  ZSmartPtr<ZData> gif() const { return fixedData<kCYClipboardTypeGIF>(); }
  bool hasGIF() const { return lists<kCYClipboardTypeGIF>(); }

  int32_t setTIFF(ZData* data) { return setFixed<kCYClipboardTypeTIFF>(data); }
  ZSmartPtr<ZData> tiff() const { return fixedData<kCYClipboardTypeTIFF>(); }
  bool hasTIFF() const { return lists<kCYClipboardTypeTIFF>(); }

  // The text's UTF-8 bytes; a text without a UTF-8 form stores nothing.
  int32_t setRTF(const ZString* rtf);
  int32_t setRTFData(ZData* data) { return setFixed<kCYClipboardTypeRTF>(data); }
  // Null when absent or not UTF-8.
  ZSmartPtr<ZString> rtf() const;
  bool hasRTF() const { return lists<kCYClipboardTypeRTF>(); }

  int32_t setBMP(ZData* data) { return setFixed<kCYClipboardTypeBMP>(data); }
  ZSmartPtr<ZData> bmp() const { return fixedData<kCYClipboardTypeBMP>(); }

  int32_t setHTML(ZData* data) { return setFixed<kCYClipboardTypeHTML>(data); }
  ZSmartPtr<ZData> html() const { return fixedData<kCYClipboardTypeHTML>(); }
  bool hasHTML() const { return lists<kCYClipboardTypeHTML>(); }
  static bool isHTMLType(const ZString* type) { return isFixed<kCYClipboardTypeHTML>(type); }

  int32_t setDIB(ZData* data) { return setFixed<kCYClipboardTypeDIB>(data); }
  bool hasDIB() const { return lists<kCYClipboardTypeDIB>(); }
  static bool isDIBType(const ZString* type) { return isFixed<kCYClipboardTypeDIB>(type); }

  int32_t setDIBV5(ZData* data) { return setFixed<kCYClipboardTypeDIBV5>(data); }
  bool hasDIBV5() const { return lists<kCYClipboardTypeDIBV5>(); }
  static bool isDIBV5Type(const ZString* type) { return isFixed<kCYClipboardTypeDIBV5>(type); }

  // What Apple pasteboard data carried besides its types: the paths of its
  // "file" URLs (live list), the decoded drag image and its PNG bytes.
  ZSmartPtr<ZMutableArray> filePaths() const { return m_filePaths; }
  ZSmartPtr<ZBitmap> bitmap() const { return m_bitmap; }
  ZSmartPtr<ZData> rawData() const { return m_rawData; }

  // Apple pasteboard data (CYClipboardPasteboard.cpp).

  // One group of every listed type in list order, with its tags (a known
  // type without tags gets its default ones) and its bytes; dynamic types go
  // without their names. The file paths and the drag image are not written.
  ZSmartPtr<ZData> appleData() const;
  // Clears the clipboard and fills it from the data's groups. 0 when the data
  // is well formed (null and empty included); -1 when it ends inside an item
  // or a count: every item read completely before stays, the cut one is
  // dropped, and nothing is read beyond the data. A type without a usable
  // name gets a dynamic one; file URLs of schemes other than "file" are
  // ignored (paths are only remembered, never opened), and a drag image that
  // is not a decodable PNG leaves no bitmap and no raw data.
  int32_t loadAppleData(const ZData* data);
  // "dyn.cy-" and three random hexadecimal numbers, not yet listed.
  ZSmartPtr<ZString> uniqueDynamicType() const;

  // Windows formats (CYClipboardWindows.cpp).

  // Stores the HTML document of a Windows clipboard HTML block (the bytes
  // from StartHTML to EndHTML, CR-LF turned into LF) behind a UTF-8
  // byte-order mark as the HTML type: 0, or -1 with nothing stored when a
  // label is missing, a number or the HTML is not UTF-8, or the offsets do
  // not lie within the block in order.
  int32_t setWindowsHTML(const ZData* data);
  // The stored DIB, else a 32-bit bottom-up DIB built from the PNG, TIFF or
  // JPEG image (the first of them present) and stored; null when there is no
  // image or it does not decode.
  ZSmartPtr<ZData> dib();

 protected:
  ~CYClipboard() override = default;

 private:
  template <const char* kType>
  int32_t setFixed(ZData* data) {
    setItem(cyClipboardName<kType>(), data);
    return 0;
  }
  template <const char* kType>
  ZSmartPtr<ZData> fixedData() const {
    return dataForType(cyClipboardName<kType>());
  }
  template <const char* kType>
  bool lists() const {
    return indexOfType(cyClipboardName<kType>()) != ZArray::kNotFound;
  }
  template <const char* kType>
  static bool isFixed(const ZString* type) {
    return ZObject::isEqualObjects(type, cyClipboardName<kType>());
  }

  uint64_t indexOfType(const ZString* type) const;
  // Appends the type with the item, or replaces the item of a listed type.
  void listItem(const ZString* type, ZMutableDictionary* item);
  void rebuildTypeIndex();
  // Only PNG bytes that decode become the drag image.
  void loadDragImage(ZData* png);

  // Type identifiers in the order first added, each listed once, and one item
  // per type at the same index.
  ZSmartPtr<ZMutableArray> m_types;
  ZSmartPtr<ZMutableArray> m_items;
  ZSmartPtr<ZMutableArray> m_filePaths;
  ZSmartPtr<ZBitmap> m_bitmap;
  ZSmartPtr<ZData> m_rawData;
  // Type to its index in m_types, so that a peer's pasteboard of many types
  // is read in linear time rather than by a list search for every item.
  ZSmartPtr<ZMutableDictionary> m_typeIndex;
};
