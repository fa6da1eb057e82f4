#pragma once
// One part of a "multipart/form-data" body (a form-field name, an optional
// file name, a content type and the part's bytes), and the two algorithms
// that turn a list of parts into a body and a body back into parts.
//
// Because setData fills the name and file name from the part's
// "content-disposition" (a parsed part has one, a built part has none), a
// part is built in the order data, content type, name.
//
// Names and file names are written with '"', CR and LF percent-escaped as
// browsers do ("%22", "%0D", "%0A"), so no name can end its quoted parameter
// early or start a header line or a delimiter of its own. Reading does not
// undo the escape: a server sees what a browser would have sent.

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZMIMENode : public ZObject {
 public:
  static constexpr char kClassName[] = "ZMIMENode";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMIMENode, ZObject>(this, name); }

  static ZSmartPtr<ZMIMENode> create();
  // Data (the text as UTF-8), content type "text/plain; charset=utf-8", name.
  static ZSmartPtr<ZMIMENode> createTextPart(const ZString* name, const ZString* text);

  // Sets the content, then the name and file name from "content-disposition"
  // (null without one), replacing what they held.
  void setData(const ZData* data);
  void setContentType(const ZString* type);
  void setName(const ZString* name) { m_name.reset(const_cast<ZString*>(name)); }

  ZSmartPtr<ZData> data() const { return m_data; }
  ZSmartPtr<ZString> name() const { return m_name; }
  ZSmartPtr<ZString> filename() const { return m_filename; }
  ZSmartPtr<ZString> contentType() const;
  // The value of a key="value" piece of "content-disposition" without its
  // quotes (case matters in the key), or null.
  ZSmartPtr<ZString> dispositionParameter(const ZString* key) const;

  // Reads "name: value" lines, each ended by CR LF, into the header fields
  // (names lower-cased, values trimmed; a later name replaces an earlier
  // one). True when an empty line ended them; false at a line without ":"
  // or without CR LF, keeping the fields read so far.
  bool parseHeaders(const ZString* text);

  // The body for the parts with a fresh boundary of eight letters "a" to "y"
  // from the secure generator, never found inside any part's data; the
  // boundary is stored into *boundary. An empty list gives only the closing
  // delimiter.
  static ZSmartPtr<ZMutableData> serializeMultipart(const ZArray* parts, ZSmartPtr<ZString>* boundary);
  // The parts of a body written with the boundary, or null when the body is
  // malformed (a preamble, a missing delimiter or header end, a header block
  // that is not UTF-8, a closing "--" without CR LF) or the boundary is not
  // ASCII. Bytes after the closing delimiter are ignored.
  static ZSmartPtr<ZMutableArray> parseMultipart(const ZData* data, const ZString* boundary);

 private:
  ZMIMENode();

  ZSmartPtr<ZMutableDictionary> m_headers;
  ZSmartPtr<ZData> m_data;
  ZSmartPtr<ZString> m_name;
  ZSmartPtr<ZString> m_filename;
};
