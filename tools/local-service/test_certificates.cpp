/*
 * Generates a two-level certificate chain in memory: a self-signed CA, then a server certificate
 * issued and signed by it. The constructor does all of this in a fixed order, since the server
 * certificate copies its issuer name and authority key identifier from the finished CA. OpenSSL
 * results passed to check turn into exceptions. Afterwards the CA certificate is exported as PEM
 * text or written to a file, so that a client can be told to trust it.
 */
#include "test_certificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace larkvale::localservice {

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
}

EVP_PKEY *newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    return key;
}

// value uses OpenSSL's configuration syntax, where a leading "critical," sets the critical flag.
// The context lets "hash" read the key of cert and "keyid" read the identifier of issuer, so a
// self-signed certificate is passed as both.
void addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // The certificate stores its own copy, so ext is freed before the result is checked and does
    // not leak on a throw.
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(ok == 1, "add extension");
}

// Returns an unsigned certificate that the caller owns. A null issuer makes the subject its own
// issuer.
X509 *newCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer, bool expired = false)
{
    X509 *cert = X509_new();
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof(serial)) == 1, "serial");
    // With the top bit clear the positive serial needs no extra leading zero byte in DER and stays
    // within 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Valid from an hour ago, so a clock a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), expired ? -30L * 24 * 3600 : -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), expired ? -24L * 3600 : 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Larkvale local service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

} // namespace

TestCertificates::TestCertificates(ServerCertificate kind)
{
    m_caKey.reset(newKey());
    m_caCert.reset(newCertificate(m_caKey.get(), "Larkvale local test CA", nullptr));
    X509 *ca = m_caCert.get();
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers the extensions. X509_sign returns the
    // signature's length, hence the test for more than 0.
    check(X509_sign(ca, m_caKey.get(), EVP_sha256()) > 0, "sign CA");

    m_serverKey.reset(newKey());
    const bool otherHost = kind == ServerCertificate::OtherHost;
    m_serverCert.reset(newCertificate(m_serverKey.get(), otherHost ? "other.example" : "localhost", ca,
                                      kind == ServerCertificate::Expired));
    X509 *server = m_serverCert.get();
    addExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(server, ca, NID_ext_key_usage, "serverAuth");
    addExtension(server, ca, NID_subject_alt_name, otherHost ? "DNS:other.example" : "DNS:localhost,IP:127.0.0.1");
    addExtension(server, ca, NID_subject_key_identifier, "hash");
    // Needs the subject key identifier already added to the CA.
    addExtension(server, ca, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(server, m_caKey.get(), EVP_sha256()) > 0, "sign server");
}

std::string TestCertificates::caPem() const
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, m_caCert.get());
    char *data = nullptr;
    // data points into memory the BIO owns, so it is copied before BIO_free.
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, std::size_t(len));
    BIO_free(bio);
    return pem;
}

bool TestCertificates::writeCaPem(const std::string &path) const
{
    const std::string pem = caPem();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(pem.data(), 1, pem.size(), f) == pem.size();
    // fclose runs first, even after a short write, because flushing buffered bytes can still fail.
    return std::fclose(f) == 0 && ok;
}

} // namespace larkvale::localservice
