#pragma once

#include <QWidget>

class QCheckBox;

namespace kestrune {

class FolderPreview;
class OnboardingState;

// Whether sound effects go into category subfolders, with an example folder while they do.
class SfxSubfoldersStepView : public QWidget {
    Q_OBJECT
public:
    SfxSubfoldersStepView(OnboardingState& state, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_toggle; }
    FolderPreview* preview() const { return m_preview; }

private:
    void refresh();

    OnboardingState& m_state;
    QCheckBox* m_toggle = nullptr;
    FolderPreview* m_preview = nullptr;
};

}  // namespace kestrune
