#pragma once

#include "platform/UserDefaults.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace kestrune {

// The interface texts: string tables resources/strings/<language>.json mapping localisation keys
// ("queue.process_all") to texts. A key missing from the language's table falls back to English,
// then to the key itself. The language is chosen once, at the first use in a run.
class Localization {
public:
    static constexpr char kLanguagesKey[] = "AppleLanguages";
    static constexpr char kFallbackLanguage[] = "en";
    static constexpr char kStringsFolder[] = "strings";

    static const QStringList& supportedLanguages();  // en, nl, de, fr, es
    // From the first entry of "AppleLanguages" ("nl" or "nl-NL"), else the system's language,
    // else English; only supported languages are returned.
    static QString preferredLanguage(const UserDefaults& defaults);

    static Localization& shared();
    Localization(const QString& stringsFolder, const QString& language);

    QString language() const { return m_language; }
    QLocale locale() const { return m_locale; }
    QString text(const QString& key) const;
    // The key's text with %@, %d, %ld, %lld (or %1$@ and the like) replaced by the arguments in order.
    QString format(const QString& key, const QStringList& arguments) const;
    // A counted text in the language's plural form: the table holds "<key>.one" and "<key>.other"
    // (French counts 0 as one). The count, in the language's digits, is the first argument; `more`
    // follow it. A table without the forms falls back to `key` itself.
    QString plural(const QString& key, qint64 count, const QStringList& more = {}) const;
    // The plural form a count takes in this language: "one" or "other".
    QString pluralForm(qint64 count) const;
    // A whole number in the language's digits.
    QString number(qint64 value) const { return m_locale.toString(value); }
    // A file size in decimal units ("64.1 GB"), as file managers show it.
    QString byteCount(qint64 bytes) const { return m_locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat); }
    // How far `date` lies from `now` (seconds since 1970) in the largest whole unit, abbreviated:
    // "5 min. ago", "in 2 hr.", "now".
    QString relativeDate(double date, double now) const;

private:
    static QHash<QString, QString> readTable(const QString& path);

    QString m_language;
    QLocale m_locale;
    QHash<QString, QString> m_table;
    QHash<QString, QString> m_fallback;
};

}  // namespace kestrune
