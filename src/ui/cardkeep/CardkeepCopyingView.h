#pragma once

#include "cardkeep/CardkeepTransfer.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrune {

class ElidedLabel;
class VerificationStepRow;

// The live state of one transfer: progress, counter, the file in flight and where it goes, speed
// and time left, and the three checks of that file. Each of the transfer's changes updates only
// what it touches. Buttons only report; the host acts.
class CardkeepCopyingView : public QWidget {
    Q_OBJECT
public:
    CardkeepCopyingView(CardkeepTransfer& transfer, bool hasBack, bool hasNewImport, QWidget* parent = nullptr);

    CardkeepTransfer* transfer() const { return m_transfer; }
    QString counterText() const;
    bool showsCurrentFile() const;
    bool showsSpeedRow() const;
    QList<VerificationStepRow*> stepRows() const { return m_steps; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* newImportButton() const { return m_newImport; }
    // The title inside the scroll area (absent with a back bar).
    QLabel* scrollTitle() const { return m_title; }

signals:
    void onPauseResume();
    void onCancel();
    void onBack();
    void onNewImport();

private:
    void updateProgress();
    void updateFile();
    void updateSpeed();
    void updatePause();
    void updateSteps();

    QPointer<CardkeepTransfer> m_transfer;
    QLabel* m_title = nullptr;
    QProgressBar* m_progress;
    QLabel* m_counter;
    QWidget* m_fileBlock;
    ElidedLabel* m_file;
    ElidedLabel* m_destination;
    QWidget* m_speedRow;
    QWidget* m_speed;
    QLabel* m_speedText;
    QWidget* m_time;
    QLabel* m_timeText;
    QList<VerificationStepRow*> m_steps;
    QPushButton* m_cancel;
    QPushButton* m_newImport = nullptr;
    QPushButton* m_pause;
};

}  // namespace kestrune
