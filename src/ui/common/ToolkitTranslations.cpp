/*
 * Loads Qt's own translation for the interface language once and installs it on the application.
 */
#include "ui/common/ToolkitTranslations.h"

#include "core/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kestrune {

void installToolkitTranslations() {
    static bool installed = false;
    QCoreApplication* application = QCoreApplication::instance();
    // The flag is set only when an application exists, so a call made too early can be repeated.
    if (installed || !application) return;
    installed = true;
    const QString language = Localization::shared().language();
    if (language == QLatin1String(Localization::kFallbackLanguage)) return;
    auto* translator = new QTranslator(application);
    // A language of "de" looks for qtbase_de.
    if (translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

}  // namespace kestrune
