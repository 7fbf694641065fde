/*
 * Builds the language list on the first call and returns that same static list from then on, so
 * the reference stays valid; each flag is two regional indicator letters, such as G and B beside
 * English.
 */
#include "ui/onboarding/AppLanguage.h"

namespace kestrune {

const QList<AppLanguage>& availableLanguages() {
    static const QList<AppLanguage> languages{
        {QStringLiteral("en"), QStringLiteral("English"), QString::fromUtf8("\U0001F1EC\U0001F1E7")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands"), QString::fromUtf8("\U0001F1F3\U0001F1F1")},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QString::fromUtf8("\U0001F1E9\U0001F1EA")},
        {QStringLiteral("fr"), QString::fromUtf8("Fran\u00e7ais"), QString::fromUtf8("\U0001F1EB\U0001F1F7")},
        {QStringLiteral("es"), QString::fromUtf8("Espa\u00f1ol"), QString::fromUtf8("\U0001F1EA\U0001F1F8")},
    };
    return languages;
}

}  // namespace kestrune
