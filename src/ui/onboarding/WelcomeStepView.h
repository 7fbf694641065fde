#pragma once

#include <QWidget>

namespace kestrune {

// The first step: the logo, a greeting and three features of the program. Changes nothing.
class WelcomeStepView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kLogoAsset[] = "icons/KestruneLogo.png";
    static constexpr int kLogoSize = 120;

    explicit WelcomeStepView(QWidget* parent = nullptr);

    // The logo from the resources, or a drawn mark in the brand colour when it is missing.
    static QPixmap logo(int size);
};

}  // namespace kestrune
