#include "app/settings-ui/CYImageLookup.h"

#include "foundation/ZStringUTF8.h"

ZSmartPtr<ZString> cyImageNameToLoad(const ZString* name, CYImageDevice device,
                                     const std::function<bool(const ZString*)>& hasFile) {
  ZSmartPtr<ZString> given = name ? zCopyAs<ZString>(name) : nullptr;
  if (!name || !device.isPad || name->indexOfString(zString("@").get()) != ZRange::kNotFound) return given;
  ZSmartPtr<ZString> base = name->stringByDeletingPathExtension();
  ZSmartPtr<ZString> extension = name->pathExtension();
  auto variant = [&](const char* suffix) {
    return ZString::createWithCFormat("%Z%s.%Z", base.get(), suffix, extension.get());
  };
  if (device.scale > 1.5 && hasFile(variant("_ipad@2x").get())) return variant("_ipad");
  for (const char* suffix : {"@ipad", "@2x"}) {
    ZSmartPtr<ZString> file = variant(suffix);
    if (hasFile(file.get())) return file;
  }
  return given;
}
