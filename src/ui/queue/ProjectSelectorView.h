#pragma once

#include <QLabel>

namespace kestrune {

class AppState;

// The active-project chooser in the popover's header. For now it shows the active project's name;
// choosing one comes with the project views.
class ProjectSelectorView : public QLabel {
    Q_OBJECT
public:
    explicit ProjectSelectorView(AppState& appState, QWidget* parent = nullptr);

private:
    void reload();
    AppState& m_appState;
};

}  // namespace kestrune
