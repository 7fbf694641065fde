#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

struct evp_md_ctx_st;

namespace kestrune {

// SHA-256 through the system's crypto library, which uses the processor's own instructions where
// it has them: the copies that read every byte (the card's, a move across disks) hash as fast as
// they read.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);
    // The digest in lower-case hex; the object is done with then.
    QByteArray hex();

    // The digest of a file's content in hex; empty when it cannot be read.
    static QByteArray ofFile(const QString& path);

private:
    evp_md_ctx_st* m_context;
};

}  // namespace kestrune
