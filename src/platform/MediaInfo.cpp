/*
 * Reads facts about audio, video and image files without handing their paths to the decoding
 * libraries to open. Audio and video go through a Container, which feeds libavformat from a
 * descriptor opened here; the readers take what the headers say and run the slower stream analysis
 * only when something needed is absent. Images go through QImageReader on a descriptor opened the
 * same way. A file that cannot be opened or parsed gives no result at all, while a single fact
 * that cannot be found is just left unset.
 */
#include "platform/MediaInfo.h"

#include "platform/FileSystem.h"
#include "platform/MediaLibraries.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrune {

namespace {

// Entries here and in the two lists below must be lower case, since keys are lowered before they
// are looked up.
const QStringList kBookkeepingKeys = {
    "encoder",      "major_brand", "minor_version", "compatible_brands",
    "handler_name", "vendor_id",   "creation_time", "language",
    "duration",  // Matroska writes each track's length as a tag
};
const QStringList kBpmKeys = {"tbpm", "bpm", "tmpo"};
const QStringList kKeyKeys = {"tkey", "key", "initialkey"};

// Reads the container from a descriptor we opened ourselves: only a regular file gets this far
// (a FIFO or device would block libavformat forever), and nothing else is ever opened.
int readPacket(void* opaque, uint8_t* buffer, int size) {
    // The opaque pointer is the address of the Container's m_fd, here and in seekTo.
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size));
        if (n > 0) return static_cast<int>(n);
        // End of file has to be told as AVERROR_EOF; a plain 0 is not an end to libavformat.
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t seekTo(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // AVSEEK_SIZE asks for the file's size and must leave the read position where it is.
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of libavformat's own, mixed into whence; lseek would refuse the value
    // with it left in.
    const off_t position = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

// A playlist or reference file must not make us open other files or addresses.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// An opened container; closes itself. Nothing opens without libavformat.
class Container {
public:
    // Each early return leaves m_context null, which is how callers see that the opening failed;
    // the destructor releases whatever had been acquired by then.
    explicit Container(const QString& path) : m_av(MediaLibraries::av()) {
        if (!m_av) return;
        m_fd = FileSystem::openRegularFile(path);
        if (m_fd < 0) return;
        constexpr int kBufferSize = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(m_av->av_malloc(kBufferSize));
        if (!buffer) return;
        m_io = m_av->avio_alloc_context(buffer, kBufferSize, 0, &m_fd, readPacket, nullptr, seekTo);
        if (!m_io) {
            // The buffer belongs to the I/O context only once that exists, so here it is still
            // ours to free.
            m_av->av_free(buffer);
            return;
        }
        m_context = m_av->avformat_alloc_context();
        if (!m_context) return;
        m_context->pb = m_io;
        // Marks pb as the caller's: closing the input then leaves m_io alone, and the destructor
        // frees it.
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_context->io_open = refuseNestedOpen;
        const QByteArray url = QFile::encodeName(path);  // names the input only; nothing opens it
        // On failure libavformat frees the context it was given.
        if (m_av->avformat_open_input(&m_context, url.constData(), nullptr, nullptr) < 0) m_context = nullptr;
    }
    ~Container() {
        // The order is the reverse of the opening: the context may still use m_io while it closes,
        // and m_io reads through m_fd.
        if (m_context) m_av->avformat_close_input(&m_context);
        if (m_io) {
            // Frees the buffer the I/O context holds now, not the one first allocated, because
            // libavformat may have replaced it meanwhile.
            m_av->av_freep(&m_io->buffer);
            m_av->avio_context_free(&m_io);
        }
        if (m_fd >= 0) ::close(m_fd);
    }
    // m_io keeps the address of this object's m_fd, and the destructor frees what the pointers
    // own; a copy would free it twice.
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    AVFormatContext* get() const { return m_context; }
    const AvFunctions& av() const { return *m_av; }

    // Reads into the streams for what the headers leave out. It can take several milliseconds
    // (16-bit WAV data is probed for other codecs, video frames are decoded), so callers only ask
    // when the headers are not enough.
    bool analyse() {
        // Only success is remembered. Needs an opened context, so callers check get() first.
        if (!m_analysed) m_analysed = m_av->avformat_find_stream_info(m_context, nullptr) >= 0;
        return m_analysed;
    }

    std::optional<std::int64_t> durationSeconds(const AVStream* stream) const {
        // The container's duration counts in units of AV_TIME_BASE, a millionth of a second, and
        // the division drops the fraction: 125900000 gives 125.
        if (m_context->duration != AV_NOPTS_VALUE && m_context->duration >= 0)
            return m_context->duration / AV_TIME_BASE;
        // The stream counts in its own time base, so it is rescaled first: 5644800 ticks of
        // 1/44100 s are 128 seconds.
        if (stream && stream->duration != AV_NOPTS_VALUE && stream->duration >= 0 && stream->time_base.den > 0)
            return m_av->av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q) / AV_TIME_BASE;
        return std::nullopt;
    }

    AVStream* firstStream(AVMediaType type) const {
        for (unsigned i = 0; i < m_context->nb_streams; ++i) {
            AVStream* stream = m_context->streams[i];
            // Cover art shows up as a one-picture video stream.
            if (stream->codecpar->codec_type == type &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                return stream;
        }
        return nullptr;
    }

private:
    const AvFunctions* m_av;
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_context = nullptr;
    bool m_analysed = false;
};

AVRational frameRateOf(const AVStream* stream) {
    AVRational rate = stream->avg_frame_rate;
    // An average rate that is not known has a zero in it. The fallback can be unset too, so
    // callers still check both parts before dividing.
    if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
    return rate;
}

std::optional<std::int64_t> integerOfNumberText(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The bound lies just under the largest 64-bit value (about 9.22e18): casting a larger number,
    // an infinity or a NaN would be undefined. Text such as "127.9" passes and is cut to 127.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// A later call overwrites a named fact, so where container and stream carry different titles, the
// stream's stays, as readAudio passes it last.
void applyTag(MediaFacts& facts, const QString& key, const QString& value) {
    const QString lower = key.toLower();
    if (lower == "title") {
        facts.title = value;
    } else if (lower == "artist") {
        facts.artist = value;
    } else if (lower == "genre") {
        facts.genre = value;
    } else if (kBpmKeys.contains(lower)) {
        // Text that is no number leaves an earlier tempo in place, and does not land among the
        // free tags either.
        if (const auto bpm = integerOfNumberText(value)) facts.bpm = bpm;
    } else if (kKeyKeys.contains(lower)) {
        facts.key = value;
    } else if (!value.isEmpty() && !MediaInfo::isBookkeepingKey(key)) {
        facts.tags.append(value);
    }
}

}  // namespace

bool MediaInfo::isBookkeepingKey(const QString& key) {
    return kBookkeepingKeys.contains(key.toLower());
}

std::optional<MediaFacts> MediaInfo::readAudio(const QString& path) {
    Container container(path);
    if (!container.get()) return std::nullopt;
    AVStream* audio = container.firstStream(AVMEDIA_TYPE_AUDIO);
    const bool headersSuffice = audio && audio->codecpar->sample_rate > 0 && audio->codecpar->bit_rate > 0 &&
                                container.durationSeconds(audio);
    if (!headersSuffice) {
        if (!container.analyse()) return std::nullopt;
        // Looked up again, because the analysis can find streams the headers did not list. It may
        // still be null; duration and container tags are then returned without the audio facts.
        audio = container.firstStream(AVMEDIA_TYPE_AUDIO);
    }
    MediaFacts facts;
    facts.duration = container.durationSeconds(audio);
    // Container tags first, then the audio stream's (Ogg keeps its comments there); a tag both
    // carry counts once.
    QSet<QString> seen;
    // A null dictionary is fine: av_dict_get finds no entry in it.
    const AVDictionary* dictionaries[] = {container.get()->metadata,
                                          audio ? audio->metadata : nullptr};
    for (const AVDictionary* dictionary : dictionaries) {
        const AVDictionaryEntry* entry = nullptr;
        // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one
        // back moves on to the next.
        while ((entry = container.av().av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
            const QString key = QString::fromUtf8(entry->key);
            const QString value = QString::fromUtf8(entry->value);
            // The NUL keeps key and value apart, so "ab" with "c" differs from "a" with "bc". Only
            // the key is lowered: TITLE and title with one value count once, while values
            // differing in case are both kept.
            const QString identity = key.toLower() + QChar(0) + value;
            if (seen.contains(identity)) continue;
            seen.insert(identity);
            applyTag(facts, key, value);
        }
    }

    if (audio) {
        // The container's rate covers all its streams together, so it only stands in when the
        // audio stream has none.
        const std::int64_t bitRate =
            audio->codecpar->bit_rate > 0 ? audio->codecpar->bit_rate : container.get()->bit_rate;
        if (bitRate > 0) facts.bitRate = bitRate;
        if (audio->codecpar->sample_rate > 0) facts.sampleRate = audio->codecpar->sample_rate;
    }
    return facts;
}

std::optional<MediaFacts> MediaInfo::readVideo(const QString& path) {
    Container container(path);
    if (!container.get()) return std::nullopt;
    AVStream* video = container.firstStream(AVMEDIA_TYPE_VIDEO);
    // The codec tag is not asked for here: without one, the codec's name serves, and that needs
    // only the codec_id.
    const bool headersSuffice = video && video->codecpar->width > 0 && video->codecpar->height > 0 &&
                                video->codecpar->codec_id != AV_CODEC_ID_NONE &&
                                frameRateOf(video).num > 0 && frameRateOf(video).den > 0 &&
                                container.durationSeconds(video);
    if (!headersSuffice) {
        if (!container.analyse()) return std::nullopt;
        video = container.firstStream(AVMEDIA_TYPE_VIDEO);
    }
    MediaFacts facts;
    facts.duration = container.durationSeconds(video);
    // A file with sound alone ends here, with its duration and no video track.
    if (!video) return facts;
    facts.hasVideoTrack = true;
    const AVCodecParameters* parameters = video->codecpar;
    if (parameters->width > 0 && parameters->height > 0) {
        facts.width = parameters->width;
        facts.height = parameters->height;
    }
    const AVRational rate = frameRateOf(video);
    if (rate.num > 0 && rate.den > 0) facts.frameRate = av_q2d(rate);
    if (parameters->codec_tag != 0) {
        facts.codec = codecTagToString(parameters->codec_tag);
    } else if (parameters->codec_id != AV_CODEC_ID_NONE) {
        facts.codec = QString::fromUtf8(container.av().avcodec_get_name(parameters->codec_id));
    }
    return facts;
}

std::optional<MediaFacts> MediaInfo::readImage(const QString& path) {
    const int fd = FileSystem::openRegularFile(path);
    if (fd < 0) return std::nullopt;
    QFile file;
    // Once this succeeds, the QFile owns the descriptor and closes it on every return below; when
    // it fails, closing is still up to us.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    // Either answer alone is enough to go on, since not every image format tells both from its
    // header.
    if (!size.isValid() && format == QImage::Format_Invalid) return std::nullopt;
    MediaFacts facts;
    if (size.isValid()) {
        facts.width = size.width();
        facts.height = size.height();
    }
    switch (format) {
    case QImage::Format_Invalid:
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        facts.colorModel = QStringLiteral("Gray");
        break;
    // Palette images come here too, whatever colours their palette holds.
    default:
        facts.colorModel = QStringLiteral("RGB");
        break;
    }
    return facts;
}

QString MediaInfo::codecTagToString(std::uint32_t tag) {
    QByteArray bytes(4, '\0');
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first character: 0x31637661 gives 61 76 63 31, which reads
        // "avc1".
        const auto byte = static_cast<unsigned char>((tag >> (8 * i)) & 0xFF);
        bytes[i] = static_cast<char>(byte);
        if (byte < 0x20 || byte == 0x7F) printable = false;
    }
    QStringDecoder macRoman("macintosh");
    // A decoder that Qt was built without is not valid, and the tag is then written as hex even
    // when it is printable.
    if (printable && macRoman.isValid()) {
        const QString text = macRoman.decode(bytes);
        if (!macRoman.hasError()) return text.trimmed();
    }
    // The bytes are reversed so that the hex digits read in the order of the characters: tag 1,
    // whose zero bytes are not printable, becomes 0x01000000.
    const std::uint32_t fileOrder = (tag & 0xFF) << 24 | (tag & 0xFF00) << 8 |
                                    (tag & 0xFF0000) >> 8 | (tag >> 24);
    return QString::asprintf("0x%08X", fileOrder);
}

}  // namespace kestrune
