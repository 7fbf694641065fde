#include "platform/MediaLibraries.h"

#include "platform/SharedLibrary.h"
#include "platform/SystemLog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune {

namespace {

// The libraries of a family stay open for the program's life, as do the tables (kept reachable
// here): workers may still call into them while the program ends. Each family opens once, but on
// whichever thread first needs it, so several families may add to this list at the same moment.
struct OpenLibraries {
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedLibrary>> libraries;
};

OpenLibraries& openLibraries() {
    static auto* open = new OpenLibraries;
    return *open;
}

// Opens `soname`; gives it when it loaded, with `error` set otherwise.
SharedLibrary* openLibrary(const std::string& soname, QString& error) {
    auto library = std::make_unique<SharedLibrary>(soname.c_str());
    if (!library->isLoaded()) {
        error = library->error();
        return nullptr;
    }
    SharedLibrary* opened = library.get();
    OpenLibraries& open = openLibraries();
    const std::lock_guard lock(open.mutex);
    open.libraries.push_back(std::move(library));
    return opened;
}

// The table when `fill` resolved everything; otherwise none, and the reason is logged.
template <typename Table, typename Fill>
const Table* loadFamily(const char* what, Fill fill) {
    auto table = std::make_unique<Table>();
    QString error;
    if (fill(*table, error) && error.isEmpty()) return table.release();
    SystemLog::write(QStringLiteral("%1 cannot be read: %2").arg(QString::fromLatin1(what), error));
    return nullptr;
}

#define KESTRUNE_STRINGIFY_TEXT(text) #text
#define KESTRUNE_STRINGIFY(macro) KESTRUNE_STRINGIFY_TEXT(macro)

#define KESTRUNE_RESOLVE(name) \
    if (error.isEmpty() && !library->resolve(table.name, #name)) error = library->error();

}  // namespace

const AvFunctions* MediaLibraries::av() {
    static const AvFunctions* const functions = loadFamily<AvFunctions>("Audio and video files", [](AvFunctions& table, QString& error) {
        SharedLibrary* library = openLibrary("libavutil.so." KESTRUNE_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), error);
        if (!library) return false;
        KESTRUNE_AVUTIL_FUNCTIONS(KESTRUNE_RESOLVE)
        if (!(library = openLibrary("libavcodec.so." KESTRUNE_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), error))) return false;
        KESTRUNE_AVCODEC_FUNCTIONS(KESTRUNE_RESOLVE)
        if (!(library = openLibrary("libavformat.so." KESTRUNE_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), error))) return false;
        KESTRUNE_AVFORMAT_FUNCTIONS(KESTRUNE_RESOLVE)
        if (!(library = openLibrary("libswscale.so." KESTRUNE_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), error))) return false;
        KESTRUNE_SWSCALE_FUNCTIONS(KESTRUNE_RESOLVE)
        if (error.isEmpty()) table.av_log_set_level(AV_LOG_QUIET);
        return true;
    });
    return functions;
}

const HeifFunctions* MediaLibraries::heif() {
    static const HeifFunctions* const functions = loadFamily<HeifFunctions>("HEIC photos", [](HeifFunctions& table, QString& error) {
        SharedLibrary* library = openLibrary("libheif.so." + std::to_string(LIBHEIF_NUMERIC_VERSION >> 24), error);
        if (!library) return false;
        KESTRUNE_HEIF_FUNCTIONS(KESTRUNE_RESOLVE)
        if (error.isEmpty()) table.heif_init(nullptr);
        return true;
    });
    return functions;
}

const RawFunctions* MediaLibraries::raw() {
    static const RawFunctions* const functions = loadFamily<RawFunctions>("Camera RAW previews", [](RawFunctions& table, QString& error) {
        SharedLibrary* library = openLibrary("libraw_r.so." KESTRUNE_STRINGIFY(LIBRAW_SHLIB_CURRENT), error);
        if (!library) return false;
        KESTRUNE_RAW_FUNCTIONS(KESTRUNE_RESOLVE)
        return true;
    });
    return functions;
}

#undef KESTRUNE_RESOLVE

}  // namespace kestrune
