#pragma once
// Dates as display text in the user's locale and time zone. A new formatter
// writes the locale's short date and short time; a template (such as
// "yMMMd" or "jm") asks for the fields it names, in the order and with the
// punctuation the locale uses for them. The platform's implementation
// registers itself under "ZDateFormatter". A formatter may be used from any
// thread.

#include "foundation/ZObject.h"

class ZDate;
class ZString;

class ZDateFormatter : public ZObject {
 public:
  static constexpr char kClassName[] = "ZDateFormatter";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDateFormatter, ZObject>(this, name); }

  // A new formatter of the first registered implementation; null when none
  // is.
  static ZSmartPtr<ZDateFormatter> create();

  // Formats from now on with the locale's best pattern for the template's
  // fields; a null or empty template goes back to the short styles.
  virtual void setTemplate(const ZString* dateTemplate) = 0;
  // Null for a null date.
  virtual ZSmartPtr<ZString> stringFromDate(const ZDate* date) = 0;

 protected:
  ZDateFormatter() = default;
};
