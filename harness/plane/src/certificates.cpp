/*
 * Builds a throwaway TLS setup: makeCertificates makes two fresh P-256 keys, self-signs a CA
 * certificate with the first, signs a server certificate for localhost with that same CA key, then
 * writes the CA certificate, the server certificate and the server's private key as PEM files.
 * certify does the shared work of serial, validity window, names, extensions and SHA-256
 * signature, and writePem opens each file as mode 0600 and hands an OpenSSL BIO to a writer
 * callback. Each step reports failure as a one-line string and stops at the first one, so later
 * files are not written.
 */
#include "certificates.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace plane {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// 30 days, that is 30 × 24 × 60 × 60 = 2,592,000 seconds after the moment of making.
constexpr long validForSeconds = 30L * 24 * 60 * 60;
// Leeway for a clock that lags the one that made the certificate.
constexpr long backdateSeconds = 60L * 60;

// EVP_EC_gen gives null on failure, and the Key then holds null, which makeCertificates checks.
Key freshKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

bool addExtension(X509* subject, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject go into the context so that "hash" can read the subject's public key and
  // "keyid:always" can read the issuer's subject key identifier.
  X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return false;
  // X509_add_ext stores its own copy, so the made extension is freed here whether or not adding
  // worked.
  const bool added = X509_add_ext(subject, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool randomSerial(X509* certificate) {
  BIGNUM* number = BN_new();
  // 64 random bits with no fixed top bit, so a serial can encode shorter than 8 bytes; BN_free
  // accepts null, so the cleanup below runs on every path.
  const bool done = number && BN_rand(number, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return done;
}

// One extension as an OpenSSL nid and its config-string value, e.g. NID_key_usage with
// "critical,keyCertSign,cRLSign".
struct Extension {
  int nid;
  const char* value;
};

// A certificate for `key` named `commonName`, signed by `issuerKey` under
// `issuer` (itself when issuer is null).
Certificate certify(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                    std::initializer_list<Extension> extensions) {
  // Every failure below returns a null Certificate, so `made` frees the half-built one on the way
  // out.
  Certificate made(X509_new(), &X509_free);
  if (!made) return made;
  X509* certificate = made.get();
  X509_NAME* name = X509_get_subject_name(certificate);
  // Version 2 is the zero-based encoding of X.509 v3, which extensions need. The && chain adds the
  // CN before the issuer name is set, so a self-signed certificate's issuer copies a subject that
  // already has its CN.
  const bool ready = X509_set_version(certificate, 2) == 1 && randomSerial(certificate) &&
                     X509_gmtime_adj(X509_getm_notBefore(certificate), -backdateSeconds) != nullptr &&
                     X509_gmtime_adj(X509_getm_notAfter(certificate), validForSeconds) != nullptr &&
                     X509_set_pubkey(certificate, key) == 1 &&
                     X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                                reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1 &&
                     X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name) == 1;
  if (!ready) return Certificate(nullptr, &X509_free);
  for (const Extension& extension : extensions) {
    // A self-signed certificate is its own issuer, so issuer-side values resolve against itself.
    if (!addExtension(certificate, issuer ? issuer : certificate, extension.nid, extension.value)) {
      return Certificate(nullptr, &X509_free);
    }
  }
  // Signing comes after every extension, since any later change would void the signature;
  // X509_sign gives 0 or less on failure.
  if (X509_sign(certificate, issuerKey, EVP_sha256()) <= 0) return Certificate(nullptr, &X509_free);
  return made;
}

// Writes through `write` to a new file readable by the owner only.
template <typename Write>
std::expected<void, std::string> writePem(const std::filesystem::path& path, Write write) {
  // The 0600 mode applies only when the file is created, so fchmod also narrows a file that
  // already existed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(path.native() + ": " + std::strerror(errno));
  if (::fchmod(fd, 0600) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(path.native() + ": " + std::strerror(error));
  }
  // With BIO_CLOSE the BIO owns fd, and BIO_free below closes it; later paths therefore do not
  // call ::close.
  BIO* out = BIO_new_fd(fd, BIO_CLOSE);
  if (!out) {
    ::close(fd);
    return std::unexpected(path.native() + ": cannot write");
  }
  // Flushing before BIO_free lets a failed write show up here instead of being lost.
  const bool written = write(out) == 1 && BIO_flush(out) == 1;
  BIO_free(out);
  if (!written) return std::unexpected(path.native() + ": cannot write");
  return {};
}

}  // namespace

std::expected<void, std::string> makeCertificates(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected(dir.native() + ": " + error.message());

  // The CA key lives only in memory and is never written, so nothing beyond these two certificates
  // can be signed by it.
  const Key authorityKey = freshKey();
  const Key serverKey = freshKey();
  if (!authorityKey || !serverKey) return std::unexpected("cannot make a key");
  // pathlen:0 lets this CA sign end certificates but no intermediate CA.
  const Certificate authority = certify(authorityKey.get(), "Bramblecot test control plane CA", nullptr,
                                        authorityKey.get(),
                                        {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                         {NID_subject_key_identifier, "hash"}});
  if (!authority) return std::unexpected("cannot make the CA certificate");
  // The authority key identifier needs the CA's subject key identifier, which the CA certificate
  // above carries.
  const Certificate server = certify(serverKey.get(), "localhost", authority.get(), authorityKey.get(),
                                     {{NID_basic_constraints, "critical,CA:FALSE"},
                                      {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                      {NID_ext_key_usage, "serverAuth"},
                                      {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                      {NID_subject_key_identifier, "hash"},
                                      {NID_authority_key_identifier, "keyid:always"}});
  if (!server) return std::unexpected("cannot make the server certificate");

  // Written in the order CA, server certificate, server key; an early failure leaves files already
  // written in place.
  if (auto done = writePem(dir / caFile, [&](BIO* out) { return PEM_write_bio_X509(out, authority.get()); }); !done) {
    return done;
  }
  if (auto done = writePem(dir / serverCertificateFile,
                           [&](BIO* out) { return PEM_write_bio_X509(out, server.get()); });
      !done) {
    return done;
  }
  return writePem(dir / serverKeyFile, [&](BIO* out) {
    return PEM_write_bio_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace plane
