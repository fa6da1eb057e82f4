#include "foundation/ZResourceLoader.h"

#include "foundation/ZData.h"
#include "foundation/ZFileStream.h"
#include "foundation/ZString.h"

ZSmartPtr<ZFileInputStream> ZResourceLoader::streamForResource(const ZString* name) {
  ZSmartPtr<ZString> path = pathForResource(name);
  return path ? ZFileInputStream::createWithPath(path.get()) : nullptr;
}

ZSmartPtr<ZData> ZResourceLoader::dataForResource(const ZString* name) {
  ZSmartPtr<ZFileInputStream> stream = streamForResource(name);
  if (!stream) return nullptr;
  return stream->readToEnd();
}
