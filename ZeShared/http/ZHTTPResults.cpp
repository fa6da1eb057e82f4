#include "http/ZHTTPResults.h"

#include "foundation/ZResult.h"

namespace {

constexpr ZResultCodeText kTexts[] = {
    {kZResultHTTPBadServerResponse, "HTTP: bad server response"},
    {kZResultHTTPLineTooLong, "HTTP: line too long"},
    {kZResultHTTPLengthOutOfRange, "HTTP: length out of range"},
    {kZResultHTTPRedirectFailed, "HTTP: redirect cannot be followed"},
    {kZResultHTTPTooManyRedirects, "HTTP: too many redirects"},
    {kZResultHTTPBodyTooLarge, "HTTP: body too large"},
};

const ZResultCodeTable s_table("http", kTexts);

}  // namespace
