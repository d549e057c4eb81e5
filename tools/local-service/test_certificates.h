#pragma once
// A throwaway CA and a server certificate for "localhost" and 127.0.0.1 signed by it, made at start.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace larkvale::localservice {

// What the server shows: a good certificate, or one a client must refuse although the CA is trusted.
enum class ServerCertificate { Valid, Expired, OtherHost };

class TestCertificates {
public:
    // Throws std::runtime_error when OpenSSL fails.
    explicit TestCertificates(ServerCertificate kind = ServerCertificate::Valid);

    X509 *serverCertificate() const { return m_serverCert.get(); }
    EVP_PKEY *serverKey() const { return m_serverKey.get(); }
    std::string caPem() const;
    // Writes the CA certificate as PEM; false when the file cannot be written.
    bool writeCaPem(const std::string &path) const;

private:
    struct X509Free {
        void operator()(X509 *x) const { X509_free(x); }
    };
    struct KeyFree {
        void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
    };
    std::unique_ptr<EVP_PKEY, KeyFree> m_caKey;
    std::unique_ptr<X509, X509Free> m_caCert;
    std::unique_ptr<EVP_PKEY, KeyFree> m_serverKey;
    std::unique_ptr<X509, X509Free> m_serverCert;
};

} // namespace larkvale::localservice
