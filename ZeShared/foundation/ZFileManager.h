#pragma once
// The file system as portable code sees it: one shared, stateless file
// manager for whole-file reads and writes, directories, attributes, links,
// copying, moving and removal, and a directory enumerator that tells each
// entry's type, size and attributes.
//
// Paths are ZStrings handed to the system in their file-system form. Failures
// of system calls come back as the errno's result code (-506 no such file,
// -501 access denied, -503 exists, -500 I/O error, -1 for anything unmapped);
// a null path, or one that has no file-system form, is -5.

#include <cstdint>

#include "foundation/ZEnumerator.h"
#include "foundation/ZObject.h"

class ZData;
class ZDictionary;
class ZError;
class ZFileHandle;
class ZMutableArray;
class ZMutableDictionary;
class ZString;

// Attribute keys, shared with every user of the file manager: strings whose
// text is the constant's name. Made when the program starts, never released.
extern ZString* const kZFileManagerFileType;                   // one of the type words below
extern ZString* const kZFileManagerFileSize;                   // ZNumber, signed 64-bit bytes
extern ZString* const kZFileManagerFileCreationDate;           // ZDate, birth time
extern ZString* const kZFileManagerFileModificationDate;       // ZDate, content change
extern ZString* const kZFileManagerAttributeModificationDate;  // ZDate, status change
extern ZString* const kZFileOwnerAccountID;                    // ZNumber, user id
extern ZString* const kZFileGroupOwnerAccountID;               // ZNumber, group id
extern ZString* const kZFilePosixPermissions;                  // ZNumber, the whole 16-bit mode word
// Set only: a dictionary with the strings "key" (attribute name) and "value"
// (attribute text).
extern ZString* const kZFileManagerMacOSXExtendedAttribute;
// Set only: a ZNumber whose boolean value is the hidden flag.
extern ZString* const kZFileManagerHidden;

// Type words.
extern ZString* const kZFileManagerFileTypeFIFO;
extern ZString* const kZFileManagerFileTypeCharacterSpecial;
extern ZString* const kZFileManagerFileTypeDirectory;
extern ZString* const kZFileManagerFileTypeBlockSpecial;
extern ZString* const kZFileManagerFileTypeRegular;
extern ZString* const kZFileManagerFileTypeSymbolicLink;
extern ZString* const kZFileManagerFileTypeSocket;
extern ZString* const kZFileManagerFileTypeUnknown;

// The type word of a type code: the type bits of a mode word shifted down by
// 12, which are also the directory entry's type codes (1 FIFO, 2 character
// device, 4 directory, 6 block device, 8 regular, 10 link, 12 socket).
// Borrowed: the words live as long as the program.
ZString* zFileManagerTypeWord(uint32_t typeCode);

class ZDirectoryEnumerator : public ZEnumerator {
 public:
  static constexpr char kClassName[] = "ZDirectoryEnumerator";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDirectoryEnumerator, ZEnumerator>(this, name); }

  // nextObject gives each entry's name (a ZString, not a path) except "." and
  // "..", then null. The operations below describe the current entry.

  // Its size in bytes, links not followed; -1 when unknown.
  virtual int64_t fileSize() = 0;
  // Its type word.
  virtual ZString* fileType() = 0;
  // Its attributes as ZFileManager::attributesOfItemAtPath gives them; null
  // when they cannot be read.
  virtual ZSmartPtr<ZDictionary> fileAttributes() = 0;

 protected:
  ZDirectoryEnumerator() = default;
};

class ZFileManager : public ZObject {
 public:
  static constexpr char kClassName[] = "ZFileManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZFileManager, ZObject>(this, name); }

  // The one shared manager from the class registry; null when no
  // implementation is registered.
  static ZSmartPtr<ZFileManager> defaultManager();

  // The whole file; an empty file gives an empty data. Null when the file
  // cannot be opened or read, or is larger than 2147483646 bytes.
  ZSmartPtr<ZData> contentsAtPath(const ZString* path);
  // Creates or truncates the file (mode 0644) and writes the data: 0, or -1
  // when the data is null or the file cannot be opened or written in full.
  int32_t createFileAtPath(const ZString* path, const ZData* data);
  // Writes the data whole to the temporary path, then renames it over the
  // path: a write that fails part way (a full disk) or is cut off leaves what
  // was at the path as it was. The temporary file goes again on failure.
  int32_t replaceFileAtPath(const ZString* path, const ZData* data, const ZString* temporaryPath);
  // The mode is the attributes' kZFilePosixPermissions (0777 without one),
  // before the process's umask. With intermediates, missing folders on the
  // way are made with that mode too, plus the owner's write and search bits
  // that the next folder needs; an existing folder is success, an existing
  // item on the way that is not a folder gives -1. No components gives -5.
  virtual int32_t createDirectoryAtPath(const ZString* path, bool withIntermediates, const ZDictionary* attributes) = 0;
  // Whether the item exists, links followed; the out flag (when given) tells
  // whether it is a directory.
  virtual bool fileExistsAtPath(const ZString* path, bool* isDirectory) = 0;
  virtual bool itemExistsAtPath(const ZString* path, bool followLinks, bool* isDirectory) = 0;
  virtual bool isSymbolicLinkAtPath(const ZString* path) = 0;
  // A link describes itself. On failure null, and a new ZError with the code
  // in the out slot when one is given.
  virtual ZSmartPtr<ZMutableDictionary> attributesOfItemAtPath(const ZString* path, ZSmartPtr<ZError>* error) = 0;
  // Applies each key in the dictionary's order: permissions, owner, group,
  // an extended attribute, the dates and the hidden flag. Goes on after a
  // failed chmod or chown and returns the last such code; stops with -5 at a
  // value of the wrong kind. What the platform cannot set is logged and does
  // not change the result, and neither does an unknown key. -1 for a null
  // dictionary or path.
  virtual int32_t setAttributesOfItemAtPath(const ZDictionary* attributes, const ZString* path) = 0;
  // A file, link or whole tree. Links are never followed: a link given as
  // the path, or met inside the tree, is removed itself. -506 when nothing is
  // there.
  virtual int32_t removeItemAtPath(const ZString* path) = 0;
  // The entries' names, unsorted, without "." and ".."; on failure null and a
  // ZError in the out slot when one is given.
  virtual ZSmartPtr<ZMutableArray> contentsOfDirectoryAtPath(const ZString* path, ZSmartPtr<ZError>* error) = 0;
  // An enumerator over the directory, or null.
  ZSmartPtr<ZDirectoryEnumerator> enumeratorAtPath(const ZString* path);
  // 0 with the enumerator in the out slot, or the code.
  virtual int32_t openEnumeratorAtPath(const ZString* path, ZSmartPtr<ZDirectoryEnumerator>* enumerator) = 0;
  // Copies a file or a whole tree with modes, times and extended attributes.
  // A link given as the source is followed; links inside the tree are copied
  // as links. Into an existing folder the tree is merged, existing files
  // replaced. Copying an item onto itself or a folder into itself gives -5.
  virtual int32_t copyItemAtPath(const ZString* source, const ZString* destination) = 0;
  // A rename; between file systems, a copy that replaces the destination in
  // one step followed by the removal of the source.
  virtual int32_t moveItemAtPath(const ZString* source, const ZString* destination) = 0;
  virtual int32_t createSymbolicLinkAtPath(const ZString* path, const ZString* destination) = 0;
  // The link's target text, whole, in the out slot.
  virtual int32_t destinationOfSymbolicLinkAtPath(const ZString* path, ZSmartPtr<ZString>* destination) = 0;
  // The file handle creators as file-manager operations.
  int32_t openFileForReading(const ZString* path, ZSmartPtr<ZFileHandle>* handle);
  int32_t openFileForWriting(const ZString* path, ZSmartPtr<ZFileHandle>* handle);
  int32_t openFileForAppending(const ZString* path, ZSmartPtr<ZFileHandle>* handle);

 protected:
  ZFileManager() = default;
};
