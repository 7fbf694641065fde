#pragma once

#include <QWidget>

class QCheckBox;

namespace kestrune {

class FolderPreview;
class OnboardingState;
class SegmentedControl;

// Whether music goes into subfolders, and whether by mood or by genre, with an example folder.
// Turning the switch off hides the choice and the example and keeps the mode.
class MusicClassifyStepView : public QWidget {
    Q_OBJECT
public:
    static QStringList exampleFolders(bool byGenre);

    MusicClassifyStepView(OnboardingState& state, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_toggle; }
    SegmentedControl* picker() const { return m_picker; }
    QWidget* options() const { return m_block; }
    FolderPreview* preview() const { return m_preview; }

private:
    void refresh();

    OnboardingState& m_state;
    QCheckBox* m_toggle = nullptr;
    QWidget* m_block = nullptr;
    SegmentedControl* m_picker = nullptr;
    FolderPreview* m_preview = nullptr;
};

}  // namespace kestrune
