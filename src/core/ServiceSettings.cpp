/*
 * Loads the optional service addresses and keys, then turns a base address into a request URL.
 * read handles file and syntax failures and passes parsed JSON to fromJson, which runs each key
 * through apply. Failures are reported in the problem text rather than thrown, and the caller
 * still gets usable settings. serviceEndpoint makes its own checks, since loading doesn't test
 * whether an address is a valid URL.
 */
#include "core/ServiceSettings.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>

namespace kestrune {

namespace {

enum class ValueKind { url, key };

// A value copied from a template ("https://YOUR_PROJECT.supabase.co", "YOUR_KEY") was never filled in.
// Keys are matched case-sensitively, since a real key may hold any mix of letters.
bool isPlaceholder(const QString& value, ValueKind kind) {
    const auto sensitivity = kind == ValueKind::url ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return value.contains(QLatin1String("YOUR_"), sensitivity);
}

// Applies one key: absent leaves the default, anything unusable switches the service off.
void apply(const Json& json, const char* key, ValueKind kind, std::optional<QString>& target, QString& problem) {
    const auto it = json.find(key);
    if (it == json.end()) return;
    // Cleared before any check, so each early return below leaves the service off instead of
    // falling back to the default address.
    target.reset();
    const auto text = jsonString(*it);
    if (!text) {
        // Null is a deliberate way to switch a service off, so it adds no problem; a number or an
        // object does.
        if (!it->is_null()) problem += QStringLiteral("\"%1\" is not a string; ").arg(QLatin1String(key));
        return;
    }
    QString value = text->trimmed();
    if (kind == ValueKind::url)
        while (value.endsWith(QLatin1Char('/'))) value.chop(1);
    // A URL of slashes alone has been chopped to nothing by now and also counts as off.
    if (value.isEmpty() || isPlaceholder(value, kind)) return;
    target = value;
}

}  // namespace

ServiceSettings ServiceSettings::fromJson(const Json& json) {
    ServiceSettings settings;
    if (!json.is_object()) {
        settings.problem = QStringLiteral("%1 is not a JSON object").arg(QLatin1String(kFileName));
        return settings;
    }
    QString problem;
    apply(json, kAnalyticsURLKey, ValueKind::url, settings.analyticsURL, problem);
    apply(json, kAnalyticsKeyKey, ValueKind::key, settings.analyticsKey, problem);
    apply(json, kLanguageModelURLKey, ValueKind::url, settings.languageModelURL, problem);
    apply(json, kProxyURLKey, ValueKind::url, settings.proxyURL, problem);
    apply(json, kUpdateFeedURLKey, ValueKind::url, settings.updateFeedURL, problem);
    // Each entry ends in "; " so that several can be joined; the last separator is dropped.
    if (problem.endsWith(QLatin1String("; "))) problem.chop(2);
    settings.problem = problem;
    return settings;
}

ServiceSettings ServiceSettings::read(const QString& folder) {
    QFile file(QDir(folder).filePath(QLatin1String(kFileName)));
    if (!file.exists()) return ServiceSettings{};
    if (!file.open(QIODevice::ReadOnly)) {
        ServiceSettings settings;
        settings.problem = QStringLiteral("%1 cannot be read: %2").arg(file.fileName(), file.errorString());
        return settings;
    }
    const Json json = parseJson(file.readAll());
    // The defaults stay in force here, so the language model keeps its address even though the
    // file was rejected.
    if (json.is_discarded()) {
        ServiceSettings settings;
        settings.problem = QStringLiteral("%1 is not valid JSON").arg(file.fileName());
        return settings;
    }
    return fromJson(json);
}

const ServiceSettings& ServiceSettings::shared() {
    static const ServiceSettings settings = read(Paths::applicationSupport());
    return settings;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> serviceEndpoint(const std::optional<QString>& base, const QString& path) {
    if (!base || base->trimmed().isEmpty()) return std::nullopt;
    QString root = *base;
    while (root.endsWith(u'/')) root.chop(1);
    const QUrl url(root + path, QUrl::StrictMode);
    // A base without a scheme, such as "example.com", can parse as a relative URL; the empty host
    // rules it out.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()))) return url;
    return std::nullopt;
}

}  // namespace kestrune
