#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestrune {

class OnboardingState;
class PathField;

// A first project root: the chosen folder (read only), a browse button, and whether the folder is
// being scanned, was added, or could not be saved.
class ProjectSetupStepView : public QWidget {
    Q_OBJECT
public:
    ProjectSetupStepView(OnboardingState& state, QWidget* parent = nullptr);

    PathField* folderField() const { return m_field; }
    QPushButton* browseButton() const { return m_browse; }
    QWidget* scanningRow() const { return m_scanning; }
    QWidget* selectedRow() const { return m_selected; }
    QLabel* errorLine() const { return m_error; }

private:
    void refresh();

    OnboardingState& m_state;
    PathField* m_field = nullptr;
    QPushButton* m_browse = nullptr;
    QWidget* m_scanning = nullptr;
    QWidget* m_selected = nullptr;
    QLabel* m_error = nullptr;
};

}  // namespace kestrune
