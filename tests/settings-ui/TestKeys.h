#pragma once
// Private keys of the kinds the SSH layer takes, made for the tests alone,
// and a certificate, which is no key.

namespace settings_ui_test {

inline constexpr char kOpenSSHKey[] =
    "-----BEGIN OPENSSH PRIVATE KEY-----\n"
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "QyNTUxOQAAACCmoshipFVdTp0GJ33nXKn6JC4x8bhUZCUssnCAwybHnwAAAIjYiYeX2ImH\n"
    "lwAAAAtzc2gtZWQyNTUxOQAAACCmoshipFVdTp0GJ33nXKn6JC4x8bhUZCUssnCAwybHnw\n"
    "AAAEC3Lvm+ZCeq3lPJAhox0ehCS0mQ1lZuZGooWyZJzjvg1qaiyGKkVV1OnQYnfedcqfok\n"
    "LjHxuFRkJSyycIDDJsefAAAAAAECAwQF\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

inline constexpr char kEncryptedPKCS8Key[] =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
    "MIGbMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAjwIGQ8vwbOqAICCAAw\n"
    "DAYIKoZIhvcNAgkFADAdBglghkgBZQMEAQIEENsJpDVNwgxGdg0uUnjmoPQEQFFk\n"
    "T6AimsTAg5Z7ZwI6GijVWUZrVPG6zRVkGF6SLYSMf3WWwVjiAZCo8IVrMWSEOD/Y\n"
    "U0PJoS+9cEDo3Ih63d8=\n"
    "-----END ENCRYPTED PRIVATE KEY-----\n";

inline constexpr char kRSAKey[] =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOwIBAAJBAN9j8Ng1L+/uorX1q5KE2wuG2szKynbuU02BodCR/pvHH3xPb3Bf\n"
    "cRfjXN3K55xRGl9AfulJI4Q+Q8Pnj5hD3pkCAwEAAQJAWb30i2cSkvjzNNY0zu/A\n"
    "b6kFTTBKley4WnKxZvC/sCRWIXqN9Z0i26yaSt1zsV3buHu7MxvfrCYmB5scUZ4l\n"
    "gQIhAPh9FZ4DuBvY5yvd/mBysnzsw4AyLYHcT2u6kqSM9961AiEA5iSimpUSwOWI\n"
    "xh+xyHAoe8f7hSTgLKmqXo23NDJSitUCIQDGPhzJ9NOkO9aqM7Bmx/rIGagbFW0i\n"
    "5l3iZ3Xom6KA5QIhALnmWdpYFF/wiTzQmUD5KBpkfc0c7l/lZRMfkh79jyNJAiAA\n"
    "gnIJzCYRO/e3WkLSPnIqfk2dq8imVBZ6a0hTj57aEA==\n"
    "-----END RSA PRIVATE KEY-----\n";

inline constexpr char kCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBLDCB36ADAgECAhQM+X3diHJNEGKOufgollwQLVxEMjAFBgMrZXAwDDEKMAgG\n"
    "A1UEAwwBdDAeFw0yNjEyMjgwNzAwMTlaFw0yNjEyMjkwNzAwMTlaMAwxCjAIBgNV\n"
    "BAMMAXQwKjAFBgMrZXADIQBN8BVbLHIsRBRhUIrwGEjQR37Qu0GQk5i07wPoHlrI\n"
    "j6NTMFEwHQYDVR0OBBYEFKc/uvsdRXQE9owMBzA8xFd87fuUMB8GA1UdIwQYMBaA\n"
    "FKc/uvsdRXQE9owMBzA8xFd87fuUMA8GA1UdEwEB/wQFMAMBAf8wBQYDK2VwA0EA\n"
    "0fG1etNKqlqCMfX7jQGopSwC6tT+iSa9qb3tEzZcI8uMfC5SYAYM5D4TQe+otYcE\n"
    "szQf0e6xaP4+rAA4OqvwDg==\n"
    "-----END CERTIFICATE-----\n";

}  // namespace settings_ui_test
