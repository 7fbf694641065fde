/*
 * Loads the string tables for one language and builds the interface texts from them. Lookups go
 * through text(), which tries the language's table, then the English one, then gives back the key,
 * so a gap in a table shows up as a key and not as an error. format() fills the placeholders of a
 * looked-up text, and the plural and relative-date texts choose a key first and then pass through
 * format(). The tables are read in the constructor and do not change afterwards.
 */
#include "core/Localization.h"

#include "core/JsonValues.h"
#include "platform/Paths.h"

#include <QFile>
#include <QRegularExpression>

namespace kestrune {

const QStringList& Localization::supportedLanguages() {
    static const QStringList languages{"en", "nl", "de", "fr", "es"};
    return languages;
}

QString Localization::preferredLanguage(const UserDefaults& defaults) {
    QStringList wanted = defaults.stringList(kLanguagesKey);
    // The system's language goes last, so it counts only when no entry of the user's list is
    // supported.
    wanted.append(QLocale::system().name());
    for (const QString& entry : wanted) {
        // Keeps the part before the first separator: "nl-NL" and "nl_NL" both give "nl".
        // Unsupported entries are skipped, so a list of "ja", "fr-CA" gives "fr".
        const QString code = entry.section(QRegularExpression("[-_]"), 0, 0).toLower();
        if (supportedLanguages().contains(code)) return code;
    }
    return QString::fromLatin1(kFallbackLanguage);
}

Localization& Localization::shared() {
    static Localization instance(Paths::resources() + "/" + kStringsFolder, preferredLanguage(UserDefaults::standard()));
    return instance;
}

// An unsupported language is replaced before anything uses it. m_locale is built from m_language,
// so m_language must stay declared first in the class.
Localization::Localization(const QString& stringsFolder, const QString& language)
    : m_language(supportedLanguages().contains(language) ? language : QString::fromLatin1(kFallbackLanguage)),
      m_locale(m_language) {
    m_fallback = readTable(stringsFolder + "/" + kFallbackLanguage + ".json");
    m_table = m_language == QLatin1String(kFallbackLanguage) ? m_fallback
                                                              : readTable(stringsFolder + "/" + m_language + ".json");
}

// A file that is missing, malformed or not an object gives an empty table, and entries that are
// not strings are skipped; lookups then fall through to the next source.
QHash<QString, QString> Localization::readTable(const QString& path) {
    QHash<QString, QString> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return table;
    const Json json = parseJson(file.readAll());
    if (!json.is_object()) return table;
    for (auto it = json.begin(); it != json.end(); ++it)
        if (it.value().is_string())
            table.insert(QString::fromStdString(it.key()), QString::fromStdString(it.value().get<std::string>()));
    return table;
}

QString Localization::text(const QString& key) const {
    if (auto it = m_table.constFind(key); it != m_table.cend()) return *it;
    if (auto it = m_fallback.constFind(key); it != m_fallback.cend()) return *it;
    return key;
}

QString Localization::format(const QString& key, const QStringList& arguments) const {
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+)\\$)?(@|lld|ld|d|%)"));
    const QString pattern = text(key);
    // The result is built apart from the pattern, so a percent sign inside an argument is not
    // taken for a placeholder.
    QString out;
    int next = 0;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += pattern.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        if (match.captured(2) == QLatin1String("%")) {
            out += u'%';
            continue;
        }
        // Numbered placeholders count from 1 and do not advance `next`: "%2$@ %@" with the
        // arguments a, b gives "b a". An index outside the list inserts an empty text.
        const int index = match.captured(1).isEmpty() ? next++ : match.captured(1).toInt() - 1;
        out += index >= 0 && index < arguments.size() ? arguments[index] : QString();
    }
    return out + pattern.mid(from);
}

QString Localization::pluralForm(qint64 count) const {
    // The five languages have two forms; French puts 0 with 1.
    const bool one = m_language == QLatin1String("fr") ? (count == 0 || count == 1) : count == 1;
    return one ? QStringLiteral("one") : QStringLiteral("other");
}

QString Localization::plural(const QString& key, qint64 count, const QStringList& more) const {
    QString formKey = key + u'.' + pluralForm(count);
    // Checked here because text() would answer a missing form with the form key itself, suffix
    // included.
    if (!m_table.contains(formKey) && !m_fallback.contains(formKey)) formKey = key;
    // The count takes the first place, so the first entry of `more` is argument 2.
    return format(formKey, QStringList{number(count)} + more);
}

QString Localization::relativeDate(double date, double now) const {
    // Negative for a date in the past; the sign later picks the sentence, while the span picks the
    // unit.
    const double seconds = date - now;
    const double span = seconds < 0 ? -seconds : seconds;
    if (span < 1) return text(QStringLiteral("date.relative.now"));
    struct Unit {
        double seconds;
        const char* key;
    };
    // Must stay ordered from largest to smallest, since the loop takes the first unit that fits.
    // Months count as 30 days and years as 365.
    static const Unit units[] = {{365 * 86400.0, "date.unit.years %lld"}, {30 * 86400.0, "date.unit.months %lld"},
                                 {7 * 86400.0, "date.unit.weeks %lld"},   {86400.0, "date.unit.days %lld"},
                                 {3600.0, "date.unit.hours %lld"},        {60.0, "date.unit.minutes %lld"},
                                 {1.0, "date.unit.seconds %lld"}};
    for (const Unit& unit : units) {
        if (span < unit.seconds) continue;
        // Rounds down: 5400 seconds are 1.5 hours and show as 1 hour, and 13 days show as 1 week.
        const auto count = static_cast<qint64>(span / unit.seconds);
        QString key = QString::fromLatin1(unit.key);
        // Only the day has a key of its own for a count of one; the other units use the same key
        // for one and many.
        if (count == 1 && unit.seconds == 86400.0) key = QStringLiteral("date.unit.day %lld");
        const QString amount = format(key, {number(count)});
        // The finished amount goes in as a single argument, so each language's sentence decides
        // where it stands.
        return format(seconds < 0 ? QStringLiteral("date.relative.past %@") : QStringLiteral("date.relative.future %@"),
                      {amount});
    }
    return text(QStringLiteral("date.relative.now"));
}

}  // namespace kestrune
