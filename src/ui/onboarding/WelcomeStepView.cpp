/*
 * Builds the greeting page once, as a fixed column with the logo, a title, a subtitle and a block
 * of feature rows. The constructor keeps no pointer to what it makes, because nothing here is
 * updated later and Qt parents own the widgets. logo() needs no instance: it depends only on the
 * size asked for and the artwork on disk.
 */
#include "ui/onboarding/WelcomeStepView.h"

#include "platform/Paths.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/FeatureRow.h"
#include "ui/onboarding/OnboardingStep.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrune {

QPixmap WelcomeStepView::logo(int size) {
    const QString asset = Paths::resources() + "/" + kLogoAsset;
    const QPixmap artwork = QFile::exists(asset) ? QPixmap(asset) : QPixmap();
    // A file that exists but cannot be decoded also gives a null pixmap and falls through to the
    // drawn mark. Artwork that is not square keeps its shape: 240 by 120 asked for at 120 comes
    // back as 120 by 60.
    if (!artwork.isNull()) return artwork.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A rounded square in the brand colour with the initial, as the program's mark.
    QPixmap drawn(size, size);
    // A new pixmap starts with undefined pixels, which would show in the corners outside the
    // rounded square.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::brandBurntPeach());
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
    QFont font = painter.font();
    // The letter scales with the mark as the corners do: at 120 it is 72 pixels high and the
    // radius is 26.4.
    font.setPixelSize(int(size * 0.6));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("K"));
    return drawn;
}

WelcomeStepView::WelcomeStepView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WelcomeStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::welcome));
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("logo"));
    image->setPixmap(logo(kLogoSize));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image, 0, Qt::AlignHCenter);
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.welcome.title"), 28, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.welcome.subtitle"), 15, this)));

    auto* features = new QWidget(this);
    features->setObjectName(QStringLiteral("features"));
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 16, 0, 0);
    list->setSpacing(12);
    struct Feature {
        const char* icon;
        const char* key;
    };
    for (const Feature& feature : {Feature{"arrow.down.doc.fill", "detection"}, Feature{"folder.fill.badge.plus", "organization"},
                                   Feature{"film.fill", "premiere"}}) {
        // The key picks a pair of texts: "detection" reads
        // onboarding.welcome.feature.detection.title and the matching .description.
        const QString base = QStringLiteral("onboarding.welcome.feature.%1.").arg(QLatin1String(feature.key));
        list->addWidget(new FeatureRow(QLatin1String(feature.icon), uiText(base + "title"), uiText(base + "description"), features));
    }
    features->setFixedWidth(440);
    column->addWidget(onboarding_style::centered(features));
}

}  // namespace kestrune
