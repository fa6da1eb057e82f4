#include "http/ZLogSender.h"

#include "foundation/ZDeviceInfo.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPRequest.h"
#include "http/ZMIMENode.h"

namespace {

void addPart(ZMutableHTTPRequest* request, const char* name, const ZString* value) {
  if (!value) return;
  request->addFormPart(ZMIMENode::createTextPart(zString(name).get(), value).get());
}

}  // namespace

ZSmartPtr<ZLogSender> ZLogSender::create(const ZURL* serviceURL) {
  return ZSmartPtr<ZLogSender>(new ZLogSender(serviceURL));
}

ZLogSender::ZLogSender(const ZURL* serviceURL)
    : m_serviceURL(serviceURL ? ZSmartPtr<ZURL>(const_cast<ZURL*>(serviceURL))
                              : ZURL::createWithString(zString(kZLogSenderServiceURL).get())) {}

ZLogSender::~ZLogSender() { detach(); }

ZSmartPtr<ZString> ZLogSender::reportText(const ZString* product, const ZString* productVersion, const ZString* email,
                                          const ZArray* lines) {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  if (!lines) return text;
  text->appendUTF8String("Product: ");
  if (product) text->appendString(product);
  text->appendUTF8String(" ");
  if (productVersion) text->appendString(productVersion);
  text->appendUTF8String("\n");
  if (email) {
    text->appendUTF8String("E-mail: ");
    text->appendString(email);
    text->appendUTF8String("\n\n");
  }
  for (uint64_t index = 0; index < lines->count(); ++index) {
    if (ZSmartPtr<ZString> line = lines->objectAtIndexAs<ZString>(index)) text->appendString(line.get());
    text->appendUTF8String("\n");
  }
  return text;
}

int32_t ZLogSender::send(const ZString* product, const ZString* productVersion, const ZString* email) {
  ZSmartPtr<ZMutableHTTPRequest> request = ZMutableHTTPRequest::create(m_serviceURL.get());
  request->setMethod(zString("POST").get());
  addPart(request.get(), "email", email);
  addPart(request.get(), "product", product);
  addPart(request.get(), "product-version", productVersion);
  ZSmartPtr<ZDeviceInfo> device = ZDeviceInfo::shared();
  ZSmartPtr<ZString> identifier = device ? device->deviceIdentifier() : nullptr;
  ZSmartPtr<ZString> hardware = device ? device->descriptionLine() : nullptr;
  const ZSmartPtr<ZString> empty = ZString::createWithUTF8String("");
  addPart(request.get(), "UUID", identifier ? identifier.get() : empty.get());
  addPart(request.get(), "hardware-info", hardware ? hardware.get() : empty.get());
  const ZSmartPtr<ZArray> lines = ZLogger::shared()->history();
  addPart(request.get(), "report", reportText(product, productVersion, email, lines.get()).get());

  // Only the latest upload reports; an earlier one still running is dropped.
  detach();
  m_connection = ZHTTPConnection::create(request.get());
  if (!m_connection) return kZResultFail;
  m_status = 0;
  // The sender owns the connection, so its entries hold the sender without a
  // reference; detach removes them before the sender goes.
  m_connection->m_responseListeners.addSelector(
      this, [this](ZHTTPConnection*, ZHTTPResponse* response) { m_status = response->statusCode(); });
  m_connection->m_finishListeners.addSelector(this, [this](ZHTTPConnection*) {
    // A finished exchange is only a delivered report when the service took it.
    report(m_status >= 200 && m_status < 300 ? 0 : kZResultHTTPBadServerResponse);
  });
  m_connection->m_errorListeners.addSelector(this, [this](ZHTTPConnection*, ZError* error) { report(error->code()); });
  m_connection->start();
  return 0;
}

void ZLogSender::detach() {
  if (!m_connection) return;
  ZSmartPtr<ZHTTPConnection> connection = std::move(m_connection);
  connection->cancel();
  connection->m_responseListeners.removeTarget(this);
  connection->m_finishListeners.removeTarget(this);
  connection->m_errorListeners.removeTarget(this);
}

void ZLogSender::report(int32_t result) {
  // A listener may drop the last other reference to the sender.
  ZSmartPtr<ZLogSender> self(this);
  m_onSent.fire(result);
}
