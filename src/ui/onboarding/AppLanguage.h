#pragma once

#include <QList>
#include <QString>

namespace kestrune {

// One interface language the wizard offers: its code, its own name and its flag.
struct AppLanguage {
    QString id;
    QString name;
    QString flag;
};

// English, Dutch, German, French and Spanish, in that order.
const QList<AppLanguage>& availableLanguages();

}  // namespace kestrune
