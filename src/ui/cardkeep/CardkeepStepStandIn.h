#pragma once

#include <QWidget>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

// A configuration step of the card wizard shown in its simplest form until its own screen takes
// its place: the step's title, what it would work on, back and continue.
class CardkeepStepStandIn : public QWidget {
    Q_OBJECT
public:
    CardkeepStepStandIn(const QString& title, const QStringList& lines, const QString& continueTitle,
                        QWidget* parent = nullptr);

    // The structure preview's "skip duplicates" box.
    QCheckBox* addSkipBox(bool checked);
    QStringList lines() const { return m_lines; }
    QPushButton* continueButton() const { return m_continue; }
    QCheckBox* skipBox() const { return m_skip; }

signals:
    void onBack();
    void onContinue();
    void skipDuplicatesToggled(bool skip);

private:
    QStringList m_lines;
    QVBoxLayout* m_content;
    QPushButton* m_continue;
    QCheckBox* m_skip = nullptr;
};

}  // namespace kestrune
