#pragma once

// What both downloads benchmarks share: a private HOME, so the user's real folders are never
// touched, and 1,000 finished stock downloads staged beside the Downloads folder.

#include "common/BenchSupport.h"
#include "platform/ExtendedAttributes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>

namespace kestrune::bench {

constexpr int kDownloads = 1000;
constexpr int kDownloadBytes = 64 * 1024;

inline QString downloadName(int i) { return QString("/stock_track_%1.wav").arg(i, 4, 10, QChar('0')); }

// A real 16-bit mono WAV file of kDownloadBytes (silence), as a stock site delivers it: the
// classifier reads its header like any download's.
inline QByteArray wavFile() {
    const quint32 dataBytes = kDownloadBytes - 44;
    QByteArray out;
    auto put32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](quint16 v) { for (int i = 0; i < 2; ++i) out.append(char((v >> (8 * i)) & 0xFF)); };
    out.append("RIFF");
    put32(36 + dataBytes);
    out.append("WAVEfmt ");
    put32(16);
    put16(1);          // PCM
    put16(1);          // mono
    put32(44100);
    put32(44100 * 2);  // bytes per second
    put16(2);
    put16(16);
    out.append("data");
    put32(dataBytes);
    out.append(QByteArray(dataBytes, '\0'));
    return out;
}

// Writes the downloads into `staging`, each with a stock-site origin; false (and a message) on failure.
inline bool stageDownloads(const QString& staging) {
    QDir().mkpath(staging);
    const QByteArray bytes = wavFile();
    for (int i = 0; i < kDownloads; ++i) {
        const QString path = staging + downloadName(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != kDownloadBytes) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        file.close();
        if (ExtendedAttributes::write(path, ExtendedAttributes::kOriginUrl,
                                      QString("https://www.pond5.com/royalty-free-music/item/%1").arg(i).toUtf8()) != 0) {
            std::fprintf(stderr, "the temporary folder has no user attributes\n");
            return false;
        }
    }
    ::sync();  // written back before the drop, not while it is timed
    return true;
}

// Moves them all into `downloads` at once, as finished downloads arrive.
inline void dropDownloads(const QString& staging, const QString& downloads) {
    for (int i = 0; i < kDownloads; ++i) QFile::rename(staging + downloadName(i), downloads + downloadName(i));
}

}  // namespace kestrune::bench
