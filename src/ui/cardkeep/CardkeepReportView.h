#pragma once

#include "cardkeep/CardkeepCopyRecords.h"
#include "cardkeep/CardkeepRecordError.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QScrollArea;

namespace kestrune {

class CardkeepReportResultsModel;
class ReportStatRow;

// The outcome of a finished transfer: verdict, summary, every file with its three checks, the
// failed files with their errors, and the actions. The file lists are item views, so a card of
// thousands of files opens at once.
class CardkeepReportView : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepReportView(const CardkeepCopyReport& report, QWidget* parent = nullptr);

    // Verified: the report's outcome; a cancelled or failed run never reads as verified.
    static bool isVerified(const CardkeepCopyReport& report);

    const CardkeepCopyReport& report() const { return m_report; }
    QList<ReportStatRow*> statRows() const;
    QString verdictSymbol() const { return m_verdictSymbol; }
    QListView* fileList() const { return m_files; }
    QListView* failedList() const { return m_failed; }
    bool showsFailedPanel() const;
    QListView* notCopiedList() const { return m_notCopied; }
    bool showsNotCopiedPanel() const;
    // The line under the title of a cancelled run; empty otherwise.
    QString cancelNote() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* ejectButton() const { return m_eject; }
    QPushButton* openFinderButton() const { return m_openFinder; }
    QPushButton* openReportButton() const { return m_openReport; }
    QPushButton* doneButton() const { return m_done; }
    QString durationText() const;
    QString sizeText() const;

    // A record the transfer could not write, shown under the summary.
    void setRecordError(const std::optional<CardkeepRecordError>& error);
    QString recordErrorText() const;
    // The outcome of an eject, in the bottom bar.
    void setEjectMessage(const QString& message);
    QString ejectMessage() const;

signals:
    void onEject();
    void onOpenFinder();
    void onOpenReport();
    void onDone();

private:
    QListView* makeList(CardkeepReportResultsModel* model, QWidget* parent);

    CardkeepCopyReport m_report;
    QString m_verdictSymbol;
    QScrollArea* m_scroll;
    QWidget* m_summary;
    QLabel* m_duration;
    QLabel* m_size;
    QLabel* m_recordError;
    QListView* m_files;
    QWidget* m_failedPanel;
    QListView* m_failed;
    QLabel* m_cancelNote;
    QWidget* m_notCopiedPanel;
    QListView* m_notCopied;
    QLabel* m_ejectMessage;
    QPushButton* m_eject;
    QPushButton* m_openFinder;
    QPushButton* m_openReport;
    QPushButton* m_done;
};

}  // namespace kestrune
