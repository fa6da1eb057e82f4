#include "foundation/ZLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "foundation/ZString.h"

int32_t zLogV(const char* tag, const MObject* object, int32_t level, const char* format, ZFormatArgList args) {
  if (level > kZLogThreshold) return 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  ZSmartPtr<ZMutableString> line = ZMutableString::create();
  line->appendCFormat("[%02d:%02d:%02d.%03d] ", local.tm_hour, local.tm_min, local.tm_sec,
                      static_cast<int>(now.tv_nsec / 1000000));
  if (object) line->appendCFormat("[%p] ", static_cast<const void*>(object->primaryObject()));
  line->appendCFormatV(format, args);
  line->appendCharacter(u'\n');
  static std::mutex outputMutex;
  std::lock_guard lock(outputMutex);
  if (const char* text = line->utf8String()) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  }
  return 0;
}
