/*
 * Turns a file into a picture that fits a box of pixels, or gives nothing when that fails. The
 * entry point refuses what is not a regular file, then picks one decoder by suffix or MIME type:
 * the embedded preview of a camera RAW, libheif, FFmpeg for a video frame, or Qt's own image
 * reader. The decoders share the same fitting rule, which shrinks but does not enlarge. Where
 * scaling comes before a quarter turn, the box is transposed first, so that the turned result
 * still fits. The libraries for RAW, HEIF and video come from MediaLibraries as tables of
 * functions, and a null table means no thumbnail of that kind.
 */
#include "platform/Thumbnailer.h"

#include "platform/MediaLibraries.h"
#include "platform/MimeTypes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QTransform>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>

namespace kestrune {

namespace {

// A video frame is taken from the first keyframe at or after this time.
constexpr std::int64_t kVideoFrameMicroseconds = 1'000'000;
// Bounds the reading of a broken or odd video: packets read before giving up.
constexpr int kMaxVideoPackets = 600;

// The size `source` takes inside `box`, aspect ratio kept, never larger than `source`.
QSize fittedSize(QSize source, QSize box) {
    // An empty result tells the callers to give up, so they must test for it before scaling.
    if (source.isEmpty() || box.isEmpty()) return {};
    if (source.width() <= box.width() && source.height() <= box.height()) return source;
    // Rounding can bring a very flat picture down to nothing: 10000x10 in a box of 256x256 becomes
    // 256x0, which the next line raises to 256x1.
    QSize fitted = source.scaled(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

// The last step for pictures that are already decoded. One that fits is returned as it is, still
// sharing its pixels, so a caller that wraps a library's memory must pass a copy.
std::optional<QImage> fitted(QImage image, QSize box) {
    if (image.isNull()) return std::nullopt;
    const QSize size = fittedSize(image.size(), box);
    if (size.isEmpty()) return std::nullopt;
    if (size != image.size()) image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Folders, FIFOs, devices and sockets are never handed to a decoder; opening without blocking
// keeps a FIFO from stalling the worker.
bool isRegularFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // The open descriptor is asked, not the path again. A symbolic link to a regular file passes,
    // since open follows it.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

// Reads through a QImageReader with the scaled size set before decoding, so a JPEG is decoded at a
// fraction of its size. The orientation the image carries is applied.
std::optional<QImage> readImage(QImageReader& reader, QSize box) {
    reader.setAutoTransform(true);
    // Some formats do not tell their size before decoding. Those are decoded in full, and the call
    // to fitted at the end brings them down.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The reader scales before it rotates: a quarter turn swaps the box.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // The Rotate90 bit is set in each transformation that includes a quarter turn, 270 degrees
        // too. A stored 4000x3000 with a quarter turn and a box of 256x128 is fitted into 128x256,
        // giving 128x96, which after the turn is 96x128 and inside the box.
        const QSize size = fittedSize(stored, turned ? box.transposed() : box);
        if (size.isEmpty()) return std::nullopt;
        reader.setScaledSize(size);
    }
    QImage image;
    if (!reader.read(&image)) return std::nullopt;
    return fitted(std::move(image), box);
}

std::optional<QImage> imageThumbnail(const QString& path, QSize box) {
    QImageReader reader(path);
    // The content decides the format, so a PNG named .jpg still decodes.
    reader.setDecideFormatFromContent(true);
    return readImage(reader, box);
}

// Positive degrees turn clockwise. A full turn or none returns the same shared pixels, not a copy.
QImage turned(const QImage& image, int degrees) {
    if (degrees % 360 == 0) return image;
    return image.transformed(QTransform().rotate(degrees));
}

// Camera RAW: the preview the camera embedded. LibRaw hands it over unrotated: without an EXIF
// orientation of its own it is turned by the camera's orientation.
std::optional<QImage> rawThumbnail(const QString& path, QSize box) {
    const RawFunctions* libraw = MediaLibraries::raw();
    if (!libraw) return std::nullopt;
    // The deleter comes from the loaded table, as the library is not linked by name. The preview
    // further down is declared later and so is released before this handle.
    std::unique_ptr<libraw_data_t, void (*)(libraw_data_t*)> raw(libraw->libraw_init(0), libraw->libraw_close);
    if (!raw) return std::nullopt;
    if (libraw->libraw_open_file(raw.get(), QFile::encodeName(path).constData()) != LIBRAW_SUCCESS) return std::nullopt;
    if (libraw->libraw_unpack_thumb(raw.get()) != LIBRAW_SUCCESS) return std::nullopt;
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> preview(
        libraw->libraw_dcraw_make_mem_thumb(raw.get(), &error), libraw->libraw_dcraw_clear_mem);
    if (!preview || error != LIBRAW_SUCCESS) return std::nullopt;

    // LibRaw's flip codes as clockwise degrees; a mirrored or unknown code leaves the picture
    // unturned.
    int flipDegrees = 0;
    switch (raw->sizes.flip) {
    case 3: flipDegrees = 180; break;
    case 5: flipDegrees = 270; break;
    case 6: flipDegrees = 90; break;
    default: break;
    }

    if (preview->type == LIBRAW_IMAGE_JPEG) {
        // fromRawData does not copy, so the preview must live until the reader has decoded, which
        // it does as it was declared earlier.
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(preview->data),
                                                   qsizetype(preview->data_size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        // This has to be asked before reading. An orientation in the JPEG is applied by readImage,
        // and turning by the camera's flip as well would rotate the picture twice.
        const bool carriesOrientation = reader.transformation() != QImageIOHandler::TransformationNone;
        // With flip 6 and no orientation in the JPEG, the picture is still to be turned by 90
        // degrees, so it is scaled into the transposed box first.
        auto image = readImage(reader, (flipDegrees % 180 && !carriesOrientation) ? box.transposed() : box);
        if (!image || carriesOrientation) return image;
        return turned(*image, flipDegrees);
    }
    if (preview->type == LIBRAW_IMAGE_BITMAP && preview->bits == 8 && (preview->colors == 3 || preview->colors == 1)) {
        const QImage::Format format = preview->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
        // The rows are packed, so their length is given: at 161 pixels of 3 bytes it is 483, where
        // QImage would otherwise assume rows padded to 484.
        const QImage view(preview->data, preview->width, preview->height, preview->width * preview->colors, format);
        // The copy is needed because turned and fitted can both return their input, which would
        // point into the preview freed on return. The turn comes before the fitting here, so the
        // box is not transposed.
        return fitted(turned(view.copy(), flipDegrees), box);
    }
    return std::nullopt;
}

// HEIC: libheif applies the stored rotation and mirroring; a stored thumbnail is used when it is
// large enough.
std::optional<QImage> heifThumbnail(const QString& path, QSize box) {
    const HeifFunctions* heif = MediaLibraries::heif();
    if (!heif) return std::nullopt;
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif->heif_context_alloc(), heif->heif_context_free);
    if (!context) return std::nullopt;
    if (heif->heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    heif_image_handle* primary = nullptr;
    if (heif->heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) return std::nullopt;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(primary, heif->heif_image_handle_release);

    if (heif->heif_image_handle_get_number_of_thumbnails(handle.get()) > 0) {
        heif_item_id id = 0;
        // One id is asked for, so the first stored thumbnail is the only one considered.
        heif->heif_image_handle_get_list_of_thumbnail_IDs(handle.get(), &id, 1);
        heif_image_handle* thumb = nullptr;
        if (heif->heif_image_handle_get_thumbnail(handle.get(), id, &thumb).code == heif_error_Ok) {
            std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> small(thumb,
                                                                                        heif->heif_image_handle_release);
            const QSize size(heif->heif_image_handle_get_width(thumb), heif->heif_image_handle_get_height(thumb));
            // One side reaching the box is enough, since the fitted picture is then no
            // enlargement: 320x240 in a box of 256x256 becomes 256x192. The assignment releases
            // the primary image's handle, and from here on the thumbnail is decoded in its place.
            if (size.width() >= box.width() || size.height() >= box.height()) handle = std::move(small);
        }
    }

    heif_image* decoded = nullptr;
    // Interleaved RGBA is one plane of four bytes a pixel, the layout Format_RGBA8888 expects
    // below.
    if (heif->heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif->heif_image_release);
    int stride = 0;
    const uint8_t* pixels = heif->heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif->heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif->heif_image_get_height(decoded, heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    const QImage view(pixels, width, height, stride, QImage::Format_RGBA8888);
    // The view points into the decoded image, which is released on return, hence the copy.
    return fitted(view.copy(), box);
}

// The rotation a video asks its player to apply, in degrees clockwise.
int videoRotation(const AvFunctions& av, const AVStream* stream) {
    const uint8_t* matrix = av.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const double counterClockwise = av.av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise)) return 0;
    // FFmpeg gives the angle counterclockwise, so the sign is changed and the result brought into
    // 0 to 359: -90 becomes 90, and 90 becomes -90 and then 270.
    const int degrees = int(std::lround(-counterClockwise)) % 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

// Only made once the libraries have loaded.
struct FormatCloser {
    // avformat_close_input and the free functions below take the address of a pointer to set it to
    // null; here that is the parameter, as unique_ptr drops its own copy.
    void operator()(AVFormatContext* context) const { MediaLibraries::av()->avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { MediaLibraries::av()->avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { MediaLibraries::av()->av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { MediaLibraries::av()->av_packet_free(&packet); }
};

// Decodes from the current position up to the first picture; false at the end or on an error.
bool decodeFirstFrame(const AvFunctions& av, AVFormatContext* format, AVCodecContext* codec, int streamIndex, AVFrame* frame) {
    std::unique_ptr<AVPacket, PacketFreer> packet(av.av_packet_alloc());
    if (!packet) return false;
    // Packets of other streams count towards the limit too, so a file with much audio before its
    // first picture also ends.
    for (int read = 0; read < kMaxVideoPackets; ++read) {
        const int status = av.av_read_frame(format, packet.get());
        if (status < 0) {
            av.avcodec_send_packet(codec, nullptr);  // drain what the decoder holds
            return av.avcodec_receive_frame(codec, frame) == 0;
        }
        if (packet->stream_index == streamIndex) {
            const int sent = av.avcodec_send_packet(codec, packet.get());
            // The packet is reused for the next read, so its data is let go on both branches; the
            // decoder holds a reference of its own to what it needs.
            av.av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
            const int received = av.avcodec_receive_frame(codec, frame);
            if (received == 0) return true;
            // EAGAIN means the decoder wants more packets before it can give a picture, so the
            // loop goes on; other errors end it.
            if (received != AVERROR(EAGAIN)) return false;
        } else {
            av.av_packet_unref(packet.get());
        }
    }
    return false;
}

std::optional<QImage> videoThumbnail(const QString& path, QSize box) {
    const AvFunctions* libraries = MediaLibraries::av();
    if (!libraries) return std::nullopt;
    const AvFunctions& av = *libraries;

    // Local files only: a download posing as a playlist must not make us fetch URLs.
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    // The prefix keeps a colon in a name from being taken for a protocol: "clip:1.mp4" would
    // otherwise be opened with a protocol called "clip".
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int openStatus = av.avformat_open_input(&opened, url.constData(), nullptr, &options);
    // Opening leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open succeeded.
    av.av_dict_free(&options);
    // A failed open frees its context itself, so there is nothing to close yet.
    if (openStatus < 0) return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
    if (av.avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;

    const AVCodec* decoder = nullptr;
    const int streamIndex = av.av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder) return std::nullopt;
    AVStream* stream = format->streams[streamIndex];
    // An attached picture is cover art, such as that of a music file, not a frame of a video.
    if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return std::nullopt;

    // Called once for the seek to one second and again for the fallback to the start, so that both
    // attempts begin with a decoder in its initial state.
    auto openDecoder = [&]() -> std::unique_ptr<AVCodecContext, CodecFreer> {
        std::unique_ptr<AVCodecContext, CodecFreer> codec(av.avcodec_alloc_context3(decoder));
        if (!codec || av.avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) return nullptr;
        codec->thread_count = 1;  // thumbnails run side by side; one thread each is enough
        if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return nullptr;
        return codec;
    };

    std::unique_ptr<AVFrame, FrameFreer> frame(av.av_frame_alloc());
    if (!frame) return std::nullopt;
    auto codec = openDecoder();
    if (!codec) return std::nullopt;
    // The first keyframe at or after one second; a shorter video gives its first frame.
    bool decoded = av.avformat_seek_file(format.get(), -1, kVideoFrameMicroseconds, kVideoFrameMicroseconds,
                                      INT64_MAX, 0) >= 0 &&
                   decodeFirstFrame(av, format.get(), codec.get(), streamIndex, frame.get());
    // Reached when the seek failed or no picture came after it. The first attempt may have drained
    // the decoder, which then takes no more packets, so a new one is opened after going back to
    // the start.
    if (!decoded) {
        if (av.av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
        codec = openDecoder();
        if (!codec) return std::nullopt;
        decoded = decodeFirstFrame(av, format.get(), codec.get(), streamIndex, frame.get());
    }
    if (!decoded || frame->width <= 0 || frame->height <= 0) return std::nullopt;

    // Anamorphic video is shown at its display aspect.
    QSize display(frame->width, frame->height);
    const AVRational aspect = av.av_guess_sample_aspect_ratio(format.get(), stream, frame.get());
    // Only the width is stretched: 720x576 with a pixel aspect of 16:15 is shown as 768x576.
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        display.setWidth(int(std::lround(double(frame->width) * aspect.num / aspect.den)));
    const int rotation = videoRotation(av, stream);
    // The frame is scaled first and turned at the end, so a rotation of 90 or 270 swaps the box.
    const QSize size = fittedSize(display, rotation % 180 ? box.transposed() : box);
    if (size.isEmpty()) return std::nullopt;

    SwsContext* scaler = av.sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                                        size.height(), AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return std::nullopt;
    QImage image(size, QImage::Format_RGBA8888);
    // swscale takes arrays of four planes; RGBA is packed into the first and the others stay null.
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    const int rows = av.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    av.sws_freeContext(scaler);
    if (rows <= 0) return std::nullopt;
    return turned(image, rotation);
}

}  // namespace

// The comparison is case-sensitive: the suffix must be in lower case and without the dot, as
// thumbnail passes it.
bool Thumbnailer::isRawExtension(const QString& suffix) {
    static const QStringList extensions = {"cr3", "cr2", "arw", "nef", "raf", "dng"};
    return extensions.contains(suffix);
}

// The order decides: RAW and HEIF go by suffix before the MIME type is asked, and a failure there
// is final, with no second decoder tried. Other images need a suffix that Qt's reader lists, even
// though imageThumbnail then goes by the content.
std::optional<QImage> Thumbnailer::thumbnail(const QString& path, QSize pixels) {
    if (pixels.isEmpty() || !isRegularFile(path)) return std::nullopt;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (isRawExtension(suffix)) return rawThumbnail(path, pixels);
    if (suffix == u"heic" || suffix == u"heif" || suffix == u"hif") return heifThumbnail(path, pixels);
    const std::optional<QString> mime = MimeTypes::nameForFile(path);
    if (mime && mime->startsWith(QLatin1String("video/"))) return videoThumbnail(path, pixels);
    if (QImageReader::supportedImageFormats().contains(suffix.toLatin1())) return imageThumbnail(path, pixels);
    return std::nullopt;
}

// Without a GUI application, or without a screen, the scale is taken as 2.
double Thumbnailer::screenScale() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 2.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

// Rounds to the nearest pixel: 128.5 x 64 points at a scale of 1.5 give 193 x 96.
QSize Thumbnailer::pixelsFor(QSizeF points) {
    const double scale = screenScale();
    return {int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale))};
}

}  // namespace kestrune
