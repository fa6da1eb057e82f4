#pragma once
// What an empty computer list shows instead of its rows, as its scanner
// decides (CYNetScanner::emptyListForm): a message row with a text, or one
// of the two welcome forms the screens draw themselves. Immutable.

#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYNetScannerForm : public ZObject {
 public:
  static constexpr char kClassName[] = "CYNetScannerForm";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYNetScannerForm, ZObject>(this, name); }

  // One message row with the text.
  static constexpr char kKeyMessage[] = "kNetScannerFormMessage";
  // The welcome form for a user with no stored computers, not logged into
  // the cloud account, and logged in.
  static constexpr char kKeyStoredMainNoComputers[] = "kNetScannerFormStoredMainNoComputers";
  static constexpr char kKeyStoredMainLoggedNoComputers[] = "kNetScannerFormStoredMainLoggedNoComputers";

  static ZSmartPtr<CYNetScannerForm> createWithMessage(const ZString* text);
  // A form without a text: the welcome form of the key, never a message row.
  static ZSmartPtr<CYNetScannerForm> createWithKey(const ZString* key);

  ZSmartPtr<ZString> key() const { return m_key; }
  ZSmartPtr<ZString> text() const { return m_text; }

 private:
  CYNetScannerForm(const ZString* key, const ZString* text)
      : m_key(const_cast<ZString*>(key)), m_text(const_cast<ZString*>(text)) {}

  const ZSmartPtr<ZString> m_key;
  const ZSmartPtr<ZString> m_text;
};
