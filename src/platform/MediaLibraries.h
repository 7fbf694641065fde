#pragma once

// The media decoding libraries, opened on first use rather than linked: together they map some
// hundred libraries (codecs, the SVG engine libavcodec uses) and take tens of milliseconds to
// initialise, which a start would otherwise pay for files it may never read.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}
#include <libheif/heif.h>
#include <libraw/libraw.h>

namespace kestrune {

#define KESTRUNE_AVUTIL_FUNCTIONS(X)                                                                        \
    X(av_log_set_level) X(av_malloc) X(av_free) X(av_freep) X(av_rescale_q) X(av_dict_get) X(av_dict_set) \
    X(av_dict_free) X(av_frame_alloc) X(av_frame_free) X(av_display_rotation_get)
#define KESTRUNE_AVCODEC_FUNCTIONS(X)                                                                      \
    X(avcodec_get_name) X(avcodec_alloc_context3) X(avcodec_parameters_to_context) X(avcodec_open2)       \
    X(avcodec_free_context) X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc)            \
    X(av_packet_free) X(av_packet_unref)
#define KESTRUNE_AVFORMAT_FUNCTIONS(X)                                                                    \
    X(avio_alloc_context) X(avio_context_free) X(avformat_alloc_context) X(avformat_open_input)          \
    X(avformat_close_input) X(avformat_find_stream_info) X(av_find_best_stream) X(av_read_frame)        \
    X(avformat_seek_file) X(av_seek_frame) X(av_guess_sample_aspect_ratio) X(av_stream_get_side_data)
#define KESTRUNE_SWSCALE_FUNCTIONS(X) X(sws_getContext) X(sws_scale) X(sws_freeContext)
#define KESTRUNE_HEIF_FUNCTIONS(X)                                                                         \
    X(heif_init) X(heif_context_alloc) X(heif_context_free) X(heif_context_read_from_file)                 \
    X(heif_context_get_primary_image_handle) X(heif_image_handle_release)                                 \
    X(heif_image_handle_get_number_of_thumbnails) X(heif_image_handle_get_list_of_thumbnail_IDs)          \
    X(heif_image_handle_get_thumbnail) X(heif_image_handle_get_width) X(heif_image_handle_get_height)     \
    X(heif_decode_image) X(heif_image_release) X(heif_image_get_plane_readonly) X(heif_image_get_width)   \
    X(heif_image_get_height)
#define KESTRUNE_RAW_FUNCTIONS(X)                                                                          \
    X(libraw_init) X(libraw_open_file) X(libraw_unpack_thumb) X(libraw_dcraw_make_mem_thumb)              \
    X(libraw_dcraw_clear_mem) X(libraw_close)

#define KESTRUNE_MEDIA_FUNCTION(name) decltype(&::name) name = nullptr;

// libavutil, libavcodec, libavformat and libswscale: audio and video.
struct AvFunctions {
    KESTRUNE_AVUTIL_FUNCTIONS(KESTRUNE_MEDIA_FUNCTION)
    KESTRUNE_AVCODEC_FUNCTIONS(KESTRUNE_MEDIA_FUNCTION)
    KESTRUNE_AVFORMAT_FUNCTIONS(KESTRUNE_MEDIA_FUNCTION)
    KESTRUNE_SWSCALE_FUNCTIONS(KESTRUNE_MEDIA_FUNCTION)
};

// libheif: HEIC photos.
struct HeifFunctions {
    KESTRUNE_HEIF_FUNCTIONS(KESTRUNE_MEDIA_FUNCTION)
};

// LibRaw's C interface: camera RAW previews.
struct RawFunctions {
    KESTRUNE_RAW_FUNCTIONS(KESTRUNE_MEDIA_FUNCTION)
};

#undef KESTRUNE_MEDIA_FUNCTION

// Each family is opened (by the soname of the version the program was built against) the first
// time it is asked for, on any thread. When a library or a function is missing the family is
// none, and the reason is written to the system log once; files of that kind then read as
// unreadable.
class MediaLibraries {
public:
    static const AvFunctions* av();
    static const HeifFunctions* heif();
    static const RawFunctions* raw();
};

}  // namespace kestrune
