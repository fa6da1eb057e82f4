#include "network/ZPublicSuffix.h"

#include <libpsl.h>

#include <memory>

namespace {

const psl_ctx_t* publicSuffixList() {
  struct Free {
    void operator()(psl_ctx_t* list) const { psl_free(list); }
  };
  static const std::unique_ptr<psl_ctx_t, Free> s_latest(psl_latest(nullptr));
  return s_latest ? s_latest.get() : psl_builtin();
}

}  // namespace

bool zIsPublicSuffix(const char* domain) { return psl_is_public_suffix(publicSuffixList(), domain) != 0; }

bool zIsRegistrySuffix(const char* domain) {
  const psl_ctx_t* list = publicSuffixList();
  return list && psl_is_public_suffix2(list, domain, PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}
