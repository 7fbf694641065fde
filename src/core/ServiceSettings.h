#pragma once

#include "core/JsonValues.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrune {

// Addresses and keys of the outside services, from the optional services.json beside config.json.
// A key left out takes its default (only the language model has one); an empty, null or placeholder
// value switches that service off. Nothing here is compiled-in secret.
struct ServiceSettings {
    static constexpr char kFileName[] = "services.json";
    static constexpr char kAnalyticsURLKey[] = "analyticsURL";
    static constexpr char kAnalyticsKeyKey[] = "analyticsKey";
    static constexpr char kLanguageModelURLKey[] = "languageModelURL";
    static constexpr char kProxyURLKey[] = "proxyURL";
    static constexpr char kUpdateFeedURLKey[] = "updateFeedURL";
    static constexpr char kDefaultLanguageModelURL[] = "https://api.anthropic.com";

    // Base URLs carry no trailing "/"; none means the service is off.
    std::optional<QString> analyticsURL;
    std::optional<QString> analyticsKey;
    std::optional<QString> languageModelURL = QString::fromLatin1(kDefaultLanguageModelURL);
    std::optional<QString> proxyURL;
    std::optional<QString> updateFeedURL;

    // Why the file, or one of its values, was not used; empty when all was well or there is no file.
    QString problem;

    bool analyticsConfigured() const { return analyticsURL.has_value() && analyticsKey.has_value(); }

    static ServiceSettings fromJson(const Json& json);
    // Reads folder/services.json; a missing file gives the defaults.
    static ServiceSettings read(const QString& folder);
    // Read once from the application folder at first use.
    static const ServiceSettings& shared();
};

// Whether `host` names this machine: "localhost" or a loopback address.
bool isLoopbackHost(const QString& host);
// `base` followed by `path` as the address of an outside service, or nothing: only https, or
// plain http to a loopback host (a test's stand-in), so names, addresses and keys never travel in
// the clear. A trailing "/" of the base is dropped.
std::optional<QUrl> serviceEndpoint(const std::optional<QString>& base, const QString& path);

}  // namespace kestrune
