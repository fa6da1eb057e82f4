#pragma once
// The public suffix list (names under which anyone can register a domain):
// the system's copy when it is newer than the one built into libpsl. Domains
// are given in lower case, international names in their ASCII form.

// True when the domain is a public suffix by any rule, the registries' ("com",
// "co.uk") or those companies run for their customers ("github.io"). Without
// any list every name counts as one, so callers keep to the host itself.
bool zIsPublicSuffix(const char* domain);

// True when the domain is a registry's public suffix by an explicit rule;
// false when no list is loaded.
bool zIsRegistrySuffix(const char* domain);
