#include "platform/Sha256.h"

#include <QFile>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

Sha256::Sha256() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr); }

// OpenSSL keeps state of its own for each thread that hashed, freed only while the library is
// still there: a pool's thread that ends after the libraries' exit handlers (at the program's end,
// on a busy machine) would leave it behind. Freed after each hash; the next one makes it anew.
Sha256::~Sha256() {
    EVP_MD_CTX_free(m_context);
    OPENSSL_thread_stop();
}

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(m_context, data, size); }

QByteArray Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
}

QByteArray Sha256::ofFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<char> buffer(1 << 20);
    Sha256 sha;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        sha.update(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return sha.hex();
}

}  // namespace kestrune
