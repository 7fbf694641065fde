#pragma once

#include "intake/UnwatchedFolder.h"

#include <QFrame>
#include <QString>

class QVBoxLayout;

namespace kestrune {

class AppState;

// Below the popover's header, on every tab: each folder the program is to watch and cannot watch
// now, with the folder, why, and what to do. Hidden while every folder is watched.
class WatchStatusBanner : public QFrame {
    Q_OBJECT
public:
    explicit WatchStatusBanner(AppState& appState, QWidget* parent = nullptr);

    // What the banner says of one folder, in the interface language.
    struct Texts {
        QString title;
        QString folder;
        QString advice;  // why, then what to do
    };
    static Texts textsFor(const UnwatchedFolder& folder);

signals:
    // The banner was rebuilt (its height may have changed).
    void changed();

private:
    void refresh();

    AppState& m_appState;
    QVBoxLayout* m_column = nullptr;
};

}  // namespace kestrune
