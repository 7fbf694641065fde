/*
 * Supplies the built-in site lists and default settings, and converts the settings record to and
 * from JSON. toJson() and encodeConfig() share buildJson(), so both write the same keys in the
 * same order. decodeConfig() first asks SyncedFileKeys::lift() to separate the synced-file keys
 * from the text, and falls back to ConfigReader, which separates them while parsing. On either
 * path configFromJson() checks the remaining document, and the key sets are then put back by their
 * position in the folder syncs.
 */
#include "core/Config.h"

#include "core/JsonFields.h"
#include "core/SyncedFileKeys.h"

namespace kestrune {

using namespace jsonfields;

// customStockWebsites() takes whatever is not in this list for the user's own, so an entry removed
// or respelled here turns up as custom for users whose saved settings still hold it.
const QStringList& Config::builtInStockWebsites() {
    static const QStringList sites = {
        // production and stock music
        "epidemicsound.com", "artlist.io", "musicbed.com", "soundstripe.com", "audiojungle.net",
        "premiumbeat.com", "audionetwork.com", "musicvine.com", "marmosetmusic.com", "hellothematic.com",
        "uppbeat.io", "bensound.com", "incompetech.com", "freemusicarchive.org", "songtradr.com",
        "pixabay.com/music",
        // sound effects and samples
        "freesound.org", "soundsnap.com", "zapsplat.com", "sonniss.com", "boomlibrary.com", "soundly.com",
        "prosoundeffects.com", "asoundeffect.com", "sounddogs.com", "99sounds.org", "splice.com",
        "pixabay.com/sound-effects",
        // stock footage and photos
        "shutterstock.com", "istockphoto.com", "gettyimages.com", "stock.adobe.com", "pond5.com",
        "depositphotos.com", "storyblocks.com", "artgrid.io", "filmsupply.com", "dissolve.com",
        "stocksy.com", "dreamstime.com", "123rf.com", "alamy.com", "unsplash.com", "videvo.net",
        "coverr.co", "mixkit.co", "clipcanvas.com", "filmpac.com", "pexels.com/videos",
        // motion-graphics templates, effects and plug-ins
        "motionarray.com", "elements.envato.com", "videohive.net", "motionelements.com", "motionvfx.com",
        "rocketstock.com", "productioncrate.com", "footagecrate.com", "actionvfx.com", "pixflow.net",
        "borisfx.com",
        // icons, illustrations and animations
        "iconscout.com", "flaticon.com", "thenounproject.com", "icons8.com", "lottiefiles.com",
        "freepik.com", "vecteezy.com", "rawpixel.com", "creativemarket.com",
        // AI voice and audio tools
        "elevenlabs.io", "murf.ai", "play.ht", "wellsaidlabs.com", "suno.com", "udio.com", "soundraw.io",
        "aiva.ai", "mubert.com",
        // 3D models
        "turbosquid.com", "cgtrader.com", "fab.com", "polyhaven.com", "kitbash3d.com",
        "sketchfab.com/3d-models",
    };
    return sites;
}

const QStringList& Config::builtInCloudStorageWebsites() {
    static const QStringList sites = {
        "drive.google.com", "drive.usercontent.google.com", "dropbox.com", "dl.dropboxusercontent.com"};
    return sites;
}

const Config& Config::defaultValue() {
    // The lambda runs once per process, so repeated calls return the same anonymous id; another
    // run of the program makes a new one.
    static const Config value = [] {
        Config c;
        c.anonymousId = uuidToString(newUuid());
        return c;
    }();
    return value;
}

QStringList Config::watchedFolders() const {
    QStringList folders;
    // The order of the result is fixed, with the custom downloads folder first. Unset and empty
    // paths are skipped, but the same path set in both fields appears twice.
    for (const auto& folder : {customDownloadsFolder, youtube4KDownloaderFolder})
        if (folder && !folder->isEmpty()) folders.append(*folder);
    return folders;
}

QStringList Config::customStockWebsites() const {
    const QStringList& builtIn = builtInStockWebsites();
    QStringList out;
    // Compared exactly, so "Artlist.io" counts as custom although "artlist.io" is built in. The
    // order of the user's list is kept.
    for (const auto& site : stockWebsites)
        if (!builtIn.contains(site, Qt::CaseSensitive)) out.append(site);
    return out;
}

namespace {

OrderedJson toJson(const NetworkConfig& network) {
    OrderedJson out = OrderedJson::object();
    out["premiereBridgeUrl"] = str(network.premiereBridgeUrl);
    return out;
}

OrderedJson toJson(const DiscoveredProjectStructure& structure) {
    OrderedJson out = OrderedJson::object();
    out["discoveredPaths"] = stringMapJson(structure.discoveredPaths);
    if (structure.namingConvention) out["namingConvention"] = str(*structure.namingConvention);
    out["lastScannedDate"] = toReferenceDate(structure.lastScannedDate);
    return out;
}

OrderedJson toJson(const ProjectMapping& mapping) {
    OrderedJson out = OrderedJson::object();
    out["finderToPremiere"] = stringMapJson(mapping.finderToPremiere);
    out["preferences"] = stringMapJson(mapping.preferences);
    if (mapping.discoveredStructure) out["discoveredStructure"] = toJson(*mapping.discoveredStructure);
    return out;
}

std::optional<NetworkConfig> networkFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    NetworkConfig n;
    if (!requiredField(json, "premiereBridgeUrl", n.premiereBridgeUrl, jsonString)) return std::nullopt;
    return n;
}

std::optional<DiscoveredProjectStructure> discoveredStructureFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    DiscoveredProjectStructure s;
    const bool ok = requiredField(json, "discoveredPaths", s.discoveredPaths, stringMap) &&
                    optionalField(json, "namingConvention", s.namingConvention, jsonString) &&
                    requiredField(json, "lastScannedDate", s.lastScannedDate, referenceDate);
    if (!ok) return std::nullopt;
    return s;
}

std::optional<ProjectMapping> projectMappingFromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    ProjectMapping m;
    // The two maps may be missing and then keep their defaults, but a discoveredStructure that is
    // there and does not read properly fails the whole mapping.
    const bool ok = fieldOrKeep(json, "finderToPremiere", m.finderToPremiere, stringMap) &&
                    fieldOrKeep(json, "preferences", m.preferences, stringMap) &&
                    optionalField(json, "discoveredStructure", m.discoveredStructure, discoveredStructureFromJson);
    if (!ok) return std::nullopt;
    return m;
}

// A value that is not a string fails just like text without a matching mode. read() then notes the
// key and the whole settings record is refused, rather than a default being put in its place.
std::optional<MusicMode> musicModeFromJson(const Json& value) {
    const auto text = jsonString(value);
    if (!text) return std::nullopt;
    return musicModeFromRaw(*text);
}

std::optional<FolderStructurePreset> presetFromJson(const Json& value) {
    const auto text = jsonString(value);
    if (!text) return std::nullopt;
    return folderStructurePresetFromRaw(*text);
}

// The overload of toJson() is chosen by element type, so a new record type needs its own overload
// before it can be written through arrayJson() or mapJson().
template <typename T>
OrderedJson arrayJson(const QList<T>& list) {
    OrderedJson out = OrderedJson::array();
    for (const auto& item : list) out.push_back(toJson(item));
    return out;
}

template <typename T>
OrderedJson mapJson(const QMap<QString, T>& map) {
    OrderedJson out = OrderedJson::object();
    // QMap iterates in ascending key order, so the same entries are written in the same order
    // however they were added.
    for (auto it = map.begin(); it != map.end(); ++it) out[it.key().toStdString()] = toJson(it.value());
    return out;
}

}  // namespace

namespace {

// The document of a Config; folder syncs only as a placeholder when the caller writes them itself.
OrderedJson buildJson(const Config& c, bool withFolderSyncs) {
    // Each key written here is read in configFromJson() under the same spelling. A setting added
    // on one side only would be lost on saving or loading.
    OrderedJson out = OrderedJson::object();
    out["projectRoots"] = stringArrayJson(c.projectRoots);
    out["musicClassification"] = str(rawValue(c.musicClassification));
    out["language"] = stringArrayJson(c.language);
    out["appLanguage"] = str(c.appLanguage);
    out["recentProjectsCacheSize"] = c.recentProjectsCacheSize;
    out["mappings"] = mapJson(c.mappings);
    out["network"] = toJson(c.network);
    out["stockWebsites"] = stringArrayJson(c.stockWebsites);
    out["blacklistedWebsites"] = stringArrayJson(c.blacklistedWebsites);
    // An unset optional is left out instead of being written as null.
    if (c.customDownloadsFolder) out["customDownloadsFolder"] = str(*c.customDownloadsFolder);
    out["showPopupAfterDownload"] = c.showPopupAfterDownload;
    out["bringPremiereToFront"] = c.bringPremiereToFront;
    out["autoOpenBridgePanel"] = c.autoOpenBridgePanel;
    out["startAtLogin"] = c.startAtLogin;
    out["useMLXClassification"] = c.useMLXClassification;
    if (c.mlxModelPath) out["mlxModelPath"] = str(*c.mlxModelPath);
    out["mlxModelName"] = str(c.mlxModelName);
    out["useWebScraping"] = c.useWebScraping;
    out["useGenreMoodDetection"] = c.useGenreMoodDetection;
    out["useSfxSubfolders"] = c.useSfxSubfolders;
    // The key has to be present even without its content: encodeConfig() writes the folder syncs
    // when its loop meets this key, and without the placeholder they would be missing from the
    // output.
    out["folderSyncs"] = withFolderSyncs ? arrayJson(c.folderSyncs) : OrderedJson::array();
    if (c.youtube4KDownloaderFolder) out["youtube4KDownloaderFolder"] = str(*c.youtube4KDownloaderFolder);
    out["analyticsEnabled"] = c.analyticsEnabled;
    out["anonymousId"] = str(c.anonymousId);
    if (c.termsAcceptedVersion) out["termsAcceptedVersion"] = str(*c.termsAcceptedVersion);
    if (c.termsAcceptedDate) out["termsAcceptedDate"] = toReferenceDate(*c.termsAcceptedDate);
    out["filterServerProjectsToLocal"] = c.filterServerProjectsToLocal;
    out["autoAddActiveProjectRoot"] = c.autoAddActiveProjectRoot;
    out["useClaudeClassification"] = c.useClaudeClassification;
    out["folderStructurePreset"] = str(rawValue(c.folderStructurePreset));
    if (c.customFolderTemplate) out["customFolderTemplate"] = toJson(*c.customFolderTemplate);
    out["cloudStorageWebsites"] = stringArrayJson(c.cloudStorageWebsites);
    out["loadFolderPresets"] = arrayJson(c.loadFolderPresets);
    out["bringResolveToFront"] = c.bringResolveToFront;
    out["resolveAutoImport"] = c.resolveAutoImport;
    out["showPetalAnimation"] = c.showPetalAnimation;
    out["selectedNLEs"] = stringArrayJson(c.selectedNLEs);
    out["cardkeepConfigs"] = mapJson(c.cardkeepConfigs);
    out["starredProjects"] = stringArrayJson(c.starredProjects);
    return out;
}

// An indent of -1 gives one line without spaces, which the commas, colons and brackets that
// encodeConfig() writes by hand have to match.
std::string dumpCompact(const OrderedJson& json) {
    // Replacing bad UTF-8 keeps the encoder free of exceptions; QString never yields any.
    return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

OrderedJson toJson(const Config& config) { return buildJson(config, true); }

QByteArray encodeConfig(const Config& config) {
    // Same bytes as dumping toJson(), but the folder syncs, which can hold a hundred thousand
    // keys, are written directly instead of through a document node per key.
    const OrderedJson json = buildJson(config, false);
    // An estimate that spares the buffer repeated growth: 16384 bytes for the rest, 1024 per sync
    // and 68 per key. One sync with 100,000 keys reserves 16384 + 1024 + 6,800,000 = 6,817,408
    // bytes. Too low a figure costs time, not correctness, as QByteArray still grows on demand.
    qsizetype expected = 16384;
    for (const auto& sync : config.folderSyncs) expected += 1024 + sync.syncedFileHashes.size() * 68;
    QByteArray text;
    text.reserve(expected);
    text += '{';
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it != json.begin()) text += ',';
        // The key goes through the encoder as a JSON string value, which adds its quotes and
        // escapes.
        text += dumpCompact(it.key());
        text += ':';
        if (it.key() == "folderSyncs") {
            text += '[';
            for (qsizetype i = 0; i < config.folderSyncs.size(); ++i) {
                if (i > 0) text += ',';
                // appendJson() has to produce the same bytes as a compact dump of toJson() for the
                // same sync; a field added to one must be added to the other.
                appendJson(text, config.folderSyncs[i]);
            }
            text += ']';
        } else {
            text += dumpCompact(it.value());
        }
    }
    text += '}';
    return text;
}

Result<Config, QString> configFromJson(const Json& json) {
    using R = Result<Config, QString>;
    if (!json.is_object()) return R::failure("not a JSON object");

    // Each key keeps its default when missing or null; the first bad key fails the whole record.
    Config c;
    // Once set, it turns the remaining reads into no-ops, so the error names the first bad key in
    // the order of the calls below, not in the order of the file. With both "network" and
    // "language" bad, "language" is reported. It points at the string literals passed in, which
    // outlive the call.
    const char* failed = nullptr;
    auto read = [&](const char* key, auto& out, auto reader) {
        if (!failed && !fieldOrKeep(json, key, out, reader)) failed = key;
    };
    auto readOptional = [&](const char* key, auto& out, auto reader) {
        if (!failed && !optionalField(json, key, out, reader)) failed = key;
    };
    // These lambdas bind the element reader, so that lists and maps of records fit the same
    // one-argument shape as the plain readers.
    const auto mappings = [](const Json& v) { return mapOf(v, projectMappingFromJson); };
    const auto folderSyncs = [](const Json& v) { return arrayOf(v, folderSyncFromJson); };
    const auto presets = [](const Json& v) { return arrayOf(v, loadFolderPresetFromJson); };
    const auto cardkeep = [](const Json& v) { return mapOf(v, cardkeepShootConfigFromJson); };

    read("projectRoots", c.projectRoots, jsonStringArray);
    read("musicClassification", c.musicClassification, musicModeFromJson);
    read("language", c.language, jsonStringArray);
    // Read into a local optional because the fallback further down must know whether the file gave
    // a value, which the plain string in Config could not tell.
    std::optional<QString> appLanguage;
    readOptional("appLanguage", appLanguage, jsonString);
    read("recentProjectsCacheSize", c.recentProjectsCacheSize, jsonInteger);
    read("mappings", c.mappings, mappings);
    read("network", c.network, networkFromJson);
    read("stockWebsites", c.stockWebsites, jsonStringArray);
    read("blacklistedWebsites", c.blacklistedWebsites, jsonStringArray);
    readOptional("customDownloadsFolder", c.customDownloadsFolder, jsonString);
    read("showPopupAfterDownload", c.showPopupAfterDownload, jsonBool);
    read("bringPremiereToFront", c.bringPremiereToFront, jsonBool);
    read("autoOpenBridgePanel", c.autoOpenBridgePanel, jsonBool);
    read("startAtLogin", c.startAtLogin, jsonBool);
    read("useMLXClassification", c.useMLXClassification, jsonBool);
    readOptional("mlxModelPath", c.mlxModelPath, jsonString);
    read("mlxModelName", c.mlxModelName, jsonString);
    read("useWebScraping", c.useWebScraping, jsonBool);
    read("useGenreMoodDetection", c.useGenreMoodDetection, jsonBool);
    read("useSfxSubfolders", c.useSfxSubfolders, jsonBool);
    read("folderSyncs", c.folderSyncs, folderSyncs);
    readOptional("youtube4KDownloaderFolder", c.youtube4KDownloaderFolder, jsonString);
    read("analyticsEnabled", c.analyticsEnabled, jsonBool);
    // Kept apart for the same reason: a missing id has to be noticed so that a new one can be
    // made.
    std::optional<QString> anonymousId;
    readOptional("anonymousId", anonymousId, jsonString);
    readOptional("termsAcceptedVersion", c.termsAcceptedVersion, jsonString);
    readOptional("termsAcceptedDate", c.termsAcceptedDate, referenceDate);
    read("filterServerProjectsToLocal", c.filterServerProjectsToLocal, jsonBool);
    read("autoAddActiveProjectRoot", c.autoAddActiveProjectRoot, jsonBool);
    read("useClaudeClassification", c.useClaudeClassification, jsonBool);
    read("folderStructurePreset", c.folderStructurePreset, presetFromJson);
    readOptional("customFolderTemplate", c.customFolderTemplate, customFolderTemplateFromJson);
    read("cloudStorageWebsites", c.cloudStorageWebsites, jsonStringArray);
    read("loadFolderPresets", c.loadFolderPresets, presets);
    read("bringResolveToFront", c.bringResolveToFront, jsonBool);
    read("resolveAutoImport", c.resolveAutoImport, jsonBool);
    read("showPetalAnimation", c.showPetalAnimation, jsonBool);
    read("selectedNLEs", c.selectedNLEs, jsonStringArray);
    read("cardkeepConfigs", c.cardkeepConfigs, cardkeep);
    read("starredProjects", c.starredProjects, jsonStringArray);
    if (failed) return R::failure(QString("bad value for \"%1\"").arg(failed));

    // appLanguage falls back to the file's first language, then "en".
    if (appLanguage) {
        c.appLanguage = *appLanguage;
    } else {
        // The key is looked up again because c.language keeps its default when the file has none,
        // and that default must not decide the app language. With "language" as ["de", "en"] the
        // result is "de"; with an empty array or no such key it is "en".
        const Json* language = field(json, "language");
        c.appLanguage = language && !c.language.isEmpty() ? c.language.first() : QString("en");
    }
    // A file without an id gets a different one at each decoding until the settings are saved.
    c.anonymousId = anonymousId ? *anonymousId : uuidToString(newUuid());
    return c;
}

namespace {

// Builds the document like the plain parser, except that the synced-file keys of the folder
// syncs go straight into sets: with 100,000 keys, a document node per key doubles the load time.
// The document keeps an empty key array (or its non-string elements, so a wrong type still fails).
class ConfigReader {
public:
    // The second argument turns exceptions off in the document builder, so a syntax error comes
    // back as a false result. The builder keeps a reference to root, which must outlive this
    // reader.
    explicit ConfigReader(Json& root) : m_dom(root, false) {}

    // Collected keys by position in "folderSyncs"; absent for syncs without a key array.
    std::vector<std::optional<QSet<QString>>> syncedFileHashes;

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) { return m_dom.number_float(value, text); }
    bool binary(Json::binary_t& value) { return m_dom.binary(value); }
    bool string(std::string& value) {
        // Four open frames are the root object, the folder syncs array, one sync and its key
        // array. A string in an array nested inside the key array is one level deeper and goes to
        // the document, where it still counts as a wrong type.
        if (m_collecting && m_frames.size() == 4) {
            m_keys.append(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
            return true;
        }
        return m_dom.string(value);
    }
    bool key(std::string& value) {
        // Holds the latest key at whatever depth. That is enough, because start_array() looks at
        // it directly after the key that the array belongs to, before a nested key can replace it.
        m_key = value;
        return m_dom.key(value);
    }
    bool start_object(std::size_t size) {
        // Adds the slot for this sync before its own frame is pushed, since the test looks at the
        // frames around the object. The last slot therefore belongs to the sync being read.
        if (inFolderSyncsArray()) syncedFileHashes.emplace_back();
        m_frames.push_back({false, {}});
        return m_dom.start_object(size);
    }
    bool end_object() {
        m_frames.pop_back();
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) {
        // An array directly inside another array has no key of its own; without this test it would
        // be taken for the value of whichever key came last.
        const bool inObject = !m_frames.empty() && !m_frames.back().isArray;
        // When the key is repeated in the root object the later array replaces the earlier one in
        // the document, so the sets collected for the earlier one must go too, or positions would
        // no longer match.
        if (m_frames.size() == 1 && inObject && m_key == "folderSyncs") syncedFileHashes.clear();
        // Three open frames with an object innermost mean that a sync is being read. Only arrays
        // that are the value of a key store one in their frame, so the test on m_frames[1] also
        // shows that the sync lies in the folder syncs array and not in an object at the same
        // depth.
        if (m_frames.size() == 3 && inObject && m_key == "syncedFileHashes" && m_frames[1].key == "folderSyncs" &&
            !syncedFileHashes.empty()) {
            m_collecting = true;
            m_keys.clear();
        }
        m_frames.push_back({true, inObject ? m_key : std::string()});
        return m_dom.start_array(size);
    }
    bool end_array() {
        // The depth test picks out the end of the key array itself; an array nested in it closes
        // at five frames and must not end the collecting.
        if (m_collecting && m_frames.size() == 4) {
            // Sized once: growing a set of 100,000 keys step by step rehashes it over and over.
            QSet<QString>& keys = syncedFileHashes.back().emplace();
            keys.reserve(m_keys.size());
            for (const auto& key : std::as_const(m_keys)) keys.insert(key);
            m_keys.clear();
            m_collecting = false;
        }
        m_frames.pop_back();
        return m_dom.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return m_dom.parse_error(position, token, error);
    }

private:
    struct Frame {
        bool isArray;
        std::string key;  // for an array that is the value of an object key
    };

    bool inFolderSyncsArray() const {
        // Two frames are open, the root object and the array under "folderSyncs", so an object
        // starting now is a sync itself and not something nested in one.
        return m_frames.size() == 2 && !m_frames[0].isArray && m_frames[1].isArray && m_frames[1].key == "folderSyncs";
    }

    // Taken from the JSON library's internal detail namespace, so an update of the library may
    // require changes here.
    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    std::vector<Frame> m_frames;
    std::string m_key;
    bool m_collecting = false;
    QList<QString> m_keys;  // of the key array being read
};

}  // namespace

Result<Config, QString> decodeConfig(const QByteArray& bytes) {
    // The lifted text is an ordinary document without the keys, so the plain parser can take it;
    // bySync holds the sets in the order of the syncs.
    if (auto lifted = SyncedFileKeys::lift(bytes)) {
        const char* begin = lifted->rest.constData();
        // With exceptions off, a syntax error yields a discarded value instead of a throw, hence
        // the check that follows.
        const Json json = Json::parse(begin, begin + lifted->rest.size(), nullptr, false);
        if (json.is_discarded()) return Result<Config, QString>::failure("not valid JSON");
        auto config = configFromJson(json);
        if (!config) return config;
        // Both lengths bound the loop, so neither list is read past its end. A sync without a
        // lifted set keeps what configFromJson() gave it. The sets are moved, since the lifted
        // copy is not used afterwards.
        for (qsizetype i = 0; i < config->folderSyncs.size() && i < qsizetype(lifted->bySync.size()); ++i)
            if (lifted->bySync[size_t(i)]) config->folderSyncs[i].syncedFileHashes = std::move(*lifted->bySync[size_t(i)]);
        return config;
    }
    // Declared before the reader, which writes into it through a reference.
    Json json;
    ConfigReader reader(json);
    const char* begin = bytes.constData();
    // Strict by default: text left over after the closing brace makes the parse fail as well.
    if (!Json::sax_parse(begin, begin + bytes.size(), &reader))
        return Result<Config, QString>::failure("not valid JSON");
    auto config = configFromJson(json);
    if (!config) return config;
    const auto& collected = reader.syncedFileHashes;
    // The sets go in only after the record has been accepted, because configFromJson() builds its
    // folder syncs from a document whose key arrays were left empty. Assigning a QSet shares its
    // data, so this does not copy the keys.
    for (qsizetype i = 0; i < config->folderSyncs.size() && i < qsizetype(collected.size()); ++i)
        if (collected[size_t(i)]) config->folderSyncs[i].syncedFileHashes = *collected[size_t(i)];
    return config;
}

}  // namespace kestrune
