// The test CA and its stand-in system trust, shared with the TLS tests.
#include "tests/tls/TestCertificates.cpp"
#include "tests/tls/TrustedTestCA.cpp"
