/*
 * Draws one test picture and writes it to disk as JPEG, PNG, DNG or HEIC; the MP4 comes from an
 * ffmpeg process instead. Qt encodes the JPEG and PNG data, while the EXIF orientation and the
 * whole DNG container are put together byte by byte with a small little-endian TIFF builder. HEIC
 * goes through libheif's C interface, whose objects have to be released by hand. The writers keep
 * no state between calls; what they share is the picture and the TIFF builder.
 */
#include "support/MediaFixtures.h"

#include "support/TempHome.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QtEndian>

#include <libheif/heif.h>

#include <vector>

namespace kestrune::test {

namespace {

// An empty result means that the encoder failed, which writeJpeg() tests before it touches the
// bytes.
QByteArray jpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

// Little-endian TIFF entries written into a growing buffer.
class TiffWriter {
public:
    enum Type : quint16 { byte = 1, ascii = 2, shortType = 3, longType = 4 };
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray value;  // the value bytes; placed inline when 4 bytes or fewer
    };

    // The count is in values, not bytes: {8, 8, 8} gives count 3 and six bytes, which ifd() places
    // out of line, while {2, 2} takes exactly four and stays inline.
    static Entry shorts(quint16 tag, std::initializer_list<quint16> values) {
        QByteArray bytes;
        for (quint16 v : values) bytes += le16(v);
        return {tag, shortType, quint32(values.size()), bytes};
    }
    static Entry longs(quint16 tag, std::initializer_list<quint32> values) {
        QByteArray bytes;
        for (quint32 v : values) bytes += le32(v);
        return {tag, longType, quint32(values.size()), bytes};
    }
    static Entry bytes(quint16 tag, const QByteArray& values) { return {tag, byte, quint32(values.size()), values}; }
    // TIFF counts the closing NUL of a text: "Fixture" has 7 characters and count 8.
    static Entry text(quint16 tag, const QByteArray& value) {
        return {tag, ascii, quint32(value.size() + 1), value + '\0'};
    }

    static QByteArray le16(quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    }
    static QByteArray le32(quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    }

    // The size an IFD of `count` entries takes before its out-of-line values.
    static quint32 ifdSize(int count) { return 2 + 12 * count + 4; }

    // Writes an IFD at `offset` (entries sorted by tag), its long values right after it.
    static QByteArray ifd(quint32 offset, std::vector<Entry> entries, quint32 next = 0) {
        // Offsets count from the first byte of the TIFF header, not from the IFD, which is why
        // `offset` is needed. With one entry at offset 8, the IFD takes 2 + 12 + 4 = 18 bytes and
        // its long values start at 26.
        QByteArray head = le16(quint16(entries.size()));
        QByteArray tail;
        const quint32 dataStart = offset + ifdSize(int(entries.size()));
        for (const Entry& e : entries) {
            head += le16(e.tag) + le16(e.type) + le32(e.count);
            if (e.value.size() <= 4) {
                // An entry must be 12 bytes long, so a short value is padded at its end:
                // orientation 6 becomes 06 00 00 00.
                head += e.value + QByteArray(4 - e.value.size(), 0);
            } else {
                head += le32(dataStart + quint32(tail.size()));
                tail += e.value;
                // Keeps the next value on an even offset, as TIFF wants. A 9-byte text takes 10
                // bytes here, though its count stays 9.
                if (tail.size() % 2) tail += '\0';
            }
        }
        // An offset of 0 ends the chain of IFDs.
        head += le32(next);
        return head + tail;
    }
};

}  // namespace

QImage testPattern(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(222, 107, 72));
    gradient.setColorAt(1, QColor(40, 90, 200));
    painter.fillRect(image.rect(), gradient);
    // The bright block fills the top left corner only, so a quarter turn of the picture moves it
    // to another corner.
    painter.fillRect(QRect(0, 0, size.width() / 3, size.height() / 3), QColor(250, 220, 60));
    return image;
}

bool hasSeveralColours(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    // Reads a grid instead of the whole image: every 4th column and 3rd row at 64 x 48. A pixel
    // differs when its red or blue is more than 24 away from the top left one, so slight
    // compression noise does not count; green is not compared.
    for (int y = 0; y < image.height(); y += std::max(1, image.height() / 16))
        for (int x = 0; x < image.width(); x += std::max(1, image.width() / 16))
            if (qAbs(qRed(image.pixel(x, y)) - qRed(first)) > 24 || qAbs(qBlue(image.pixel(x, y)) - qBlue(first)) > 24)
                return true;
    return false;
}

QString writeJpeg(const QString& path, QSize size, int exifOrientation) {
    QByteArray bytes = jpegBytes(testPattern(size));
    if (bytes.isEmpty()) return {};
    if (exifOrientation > 0) {
        // APP1 "Exif": a TIFF header and one IFD with the orientation.
        QByteArray tiff = "II" + TiffWriter::le16(42) + TiffWriter::le32(8) +
                          TiffWriter::ifd(8, {TiffWriter::shorts(0x0112, {quint16(exifOrientation)})});
        // The explicit length keeps the two NULs, at which the constructor would otherwise stop.
        QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray segment("\xFF\xE1", 2);
        // The segment length is big-endian, unlike the TIFF data inside, and includes its own two
        // bytes but not the marker: 6 + 8 + 18 = 32 payload bytes give 34, written as 00 22.
        segment += char((payload.size() + 2) >> 8);
        segment += char((payload.size() + 2) & 0xFF);
        // Offset 2 is right behind the JPEG start marker, which must stay first.
        bytes.insert(2, segment + payload);
    }
    return writeFile(path, bytes);
}

QString writePng(const QString& path, QSize size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return testPattern(size).save(path, "png") ? path : QString();
}

QString writeMp4(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                            "testsrc=duration=2:size=320x240:rate=25", "-pix_fmt", "yuv420p", path});
    // The wait also fails when ffmpeg could not be started, so a machine without the tool gets the
    // empty path too.
    if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    return path;
}

QString writeDng(const QString& path, int orientation) {
    const QByteArray preview = jpegBytes(testPattern(QSize(64, 48)));
    constexpr int kRawSide = 32;  // LibRaw takes no raw image under 22 pixels a side
    QByteArray raw;
    // Samples climb by 97 and wrap below 4096: sample 42 is 4074, sample 43 is 4171 - 4096 = 75.
    for (int i = 0; i < kRawSide * kRawSide; ++i) raw += TiffWriter::le16(quint16((i * 97) % 4096));

    using W = TiffWriter;
    // IFD0: the preview, with the DNG tags; its SubIFD: the raw image.
    auto previewEntries = [&](quint32 rawIfd, quint32 previewData) {
        // A new tag has to go in at its ascending place, because ifd() writes the entries as given
        // and does not sort them.
        return std::vector<W::Entry>{
            W::longs(254, {1}),
            W::longs(256, {64}),
            W::longs(257, {48}),
            W::shorts(258, {8, 8, 8}),
            W::shorts(259, {7}),
            W::shorts(262, {6}),
            W::text(271, "Kestrune"),
            W::text(272, "Fixture"),
            W::longs(273, {previewData}),
            W::shorts(274, {quint16(orientation)}),
            W::shorts(277, {3}),
            W::longs(278, {48}),
            W::longs(279, {quint32(preview.size())}),
            W::longs(330, {rawIfd}),
            W::bytes(50706, QByteArray("\x01\x04\x00\x00", 4)),
            W::text(50708, "Kestrune Fixture"),
        };
    };
    auto rawEntries = [&](quint32 rawData) {
        return std::vector<W::Entry>{
            W::longs(254, {0}),
            W::longs(256, {kRawSide}),
            W::longs(257, {kRawSide}),
            W::shorts(258, {16}),
            W::shorts(259, {1}),
            W::shorts(262, {32803}),
            W::longs(273, {rawData}),
            W::shorts(277, {1}),
            W::longs(278, {kRawSide}),
            W::longs(279, {quint32(raw.size())}),
            W::shorts(33421, {2, 2}),
            W::bytes(33422, QByteArray("\x00\x01\x01\x02", 4)),
        };
    };
    // Two passes: the first learns the sizes, the second writes the offsets.
    const quint32 ifd0 = 8;
    // The zeros do not change the sizes, since an offset is one inline four-byte value. IFD0 takes
    // 198 bytes for 16 entries and 42 for long values, so the raw IFD starts at 8 + 240 = 248; its
    // 12 entries take 150 bytes, which puts the preview at 398.
    const quint32 ifd0Size = quint32(W::ifd(ifd0, previewEntries(0, 0)).size());
    const quint32 rawIfd = ifd0 + ifd0Size;
    const quint32 rawIfdSize = quint32(W::ifd(rawIfd, rawEntries(0)).size());
    const quint32 previewData = rawIfd + rawIfdSize;
    // Counts the padding byte appended after an odd preview below; the two must agree, or the raw
    // offset is off by one.
    const quint32 rawData = previewData + quint32(preview.size()) + quint32(preview.size() % 2);

    QByteArray file = "II" + W::le16(42) + W::le32(ifd0);
    file += W::ifd(ifd0, previewEntries(rawIfd, previewData));
    file += W::ifd(rawIfd, rawEntries(rawData));
    file += preview;
    if (preview.size() % 2) file += '\0';
    file += raw;
    return writeFile(path, file);
}

QString writeHeic(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    heif_init(nullptr);
    const QImage source = testPattern(QSize(64, 48)).convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool written = false;
    // Each step runs only when the one before succeeded. Without an HEVC encoder the first fails,
    // and `encoder` and `image` may still be null at the cleanup.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(source.width(), source.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, source.width(), source.height(), 8).code ==
            heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // libheif may pad its rows, so the stride can exceed the 64 * 3 = 192 bytes of pixels; one
        // copy of the whole block would shift the rows.
        for (int y = 0; y < source.height(); ++y)
            memcpy(plane + y * stride, source.constScanLine(y), size_t(source.width()) * 3);
        written = heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok &&
                  heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    }
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return written ? path : QString();
}

}  // namespace kestrune::test
