#include "CardkeepFixture.h"

#include "core/Localization.h"
#include "platform/UserDefaults.h"

#include <ctime>

namespace kestrune::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    if (qEnvironmentVariableIsSet("TZ")) m_saved = qgetenv("TZ");
    qputenv("TZ", zone);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_saved)
        qputenv("TZ", *m_saved);
    else
        qunsetenv("TZ");
    ::tzset();
}

double localTime(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

void useEnglishStrings() { UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{"en"}); }

}  // namespace kestrune::test
