/*
 * Tests makeCertificates, which writes a CA and a server certificate into a folder. Each test gets
 * a fresh temporary folder from TempDir, which removes it on scope exit. The PEM files are read
 * back with OpenSSL to check the chain, the accepted names, the file count and modes, and that two
 * runs produce unrelated authorities.
 */
#include "certificates.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp fills in the trailing XXXXXX in place, so the pattern is kept in a mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "plane-tls-XXXXXX").native();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a cleanup failure from throwing out of the destructor.
    std::filesystem::remove_all(path, ignored);
  }
};

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

Certificate readCertificate(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "r");
  EXPECT_TRUE(in) << file;
  // A missing file has already failed the EXPECT above. The null certificate then fails the
  // caller's ASSERT.
  if (!in) return Certificate(nullptr, &X509_free);
  Certificate read(PEM_read_X509(in, nullptr, nullptr, nullptr), &X509_free);
  std::fclose(in);
  return read;
}

bool verifies(X509* certificate, X509* authority) {
  X509_STORE* store = X509_STORE_new();
  // The CA is the only trust anchor, so verification succeeds only when the server certificate
  // chains to it.
  X509_STORE_add_cert(store, authority);
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, store, certificate, nullptr);
  // The server-auth purpose is checked as well as the signature chain.
  X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
  const bool good = X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return good;
}

TEST(Certificates, TheServerCertificateHoldsFor127001AndLocalhostUnderTheCa) {
  TempDir dir;
  const auto folder = dir.path / "tls";
  ASSERT_TRUE(plane::makeCertificates(folder));
  const Certificate authority = readCertificate(folder / plane::caFile);
  const Certificate server = readCertificate(folder / plane::serverCertificateFile);
  ASSERT_TRUE(authority && server);
  EXPECT_TRUE(verifies(server.get(), authority.get()));
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  // Names outside the certificate must fail: an unrelated host and a neighbouring loopback
  // address.
  EXPECT_NE(X509_check_host(server.get(), "example.com", 0, 0, nullptr), 1);
  EXPECT_NE(X509_check_ip_asc(server.get(), "127.0.0.2", 0), 1);
}

TEST(Certificates, WritesThreeOwnerOnlyFilesAndNoCaKey) {
  TempDir dir;
  ASSERT_TRUE(plane::makeCertificates(dir.path));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    ++files;
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
  }
  // There must be exactly three entries, each with mode 0600. Any extra file, such as a written CA
  // key, breaks this count.
  EXPECT_EQ(files, 3u);
}

TEST(Certificates, EveryRunMakesAnotherCa) {
  TempDir one, two;
  ASSERT_TRUE(plane::makeCertificates(one.path));
  ASSERT_TRUE(plane::makeCertificates(two.path));
  const Certificate first = readCertificate(one.path / plane::caFile);
  const Certificate serverOfSecond = readCertificate(two.path / plane::serverCertificateFile);
  ASSERT_TRUE(first && serverOfSecond);
  // A server certificate from the second run must not verify under the first run's CA.
  EXPECT_FALSE(verifies(serverOfSecond.get(), first.get()));
}

TEST(Certificates, AFolderThatCannotBeMadeIsReported) {
  TempDir dir;
  std::FILE* file = std::fopen((dir.path / "plain").c_str(), "w");
  ASSERT_TRUE(file);
  std::fclose(file);
  // The parent "plain" is a regular file, so the folder cannot be created. The error must name the
  // part of the path that blocked it.
  const auto made = plane::makeCertificates(dir.path / "plain" / "tls");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find("plain"), std::string::npos) << made.error();
}

}  // namespace
