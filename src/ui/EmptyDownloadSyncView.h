#pragma once

#include "intake/HistoryItem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace kestrune {

class AppState;
class HistoryView;

// The download tab without downloads: until the first import a three-step introduction, after it
// a notice and, when something was processed today, a button that opens today's history. Built
// again when the program takes over the user's folders, and when a folder's watch changes.
class EmptyDownloadSyncView : public QWidget {
    Q_OBJECT
public:
    // `appState` lets the history re-file items; none: it only lists them.
    EmptyDownloadSyncView(bool isFirstRun, std::function<QList<HistoryItem>()> todayRecords,
                          AppState* appState = nullptr, QWidget* parent = nullptr);

    bool isFirstRun() const { return m_isFirstRun; }
    QPushButton* historyButton() const { return m_historyButton; }
    bool showHistory() const { return m_history && m_history->isVisible(); }
    void setShowHistory(bool show);
    HistoryView* historyView() const;

private:
    // The program waits to own the user's folders: it is not ready, and shows nothing new yet.
    bool isWaiting() const;
    // A folder the program is to watch cannot be watched now.
    bool isUnwatched() const;
    void buildFirstRunContent();
    void buildReturningUserContent();

    bool m_isFirstRun;
    std::function<QList<HistoryItem>()> m_todayRecords;
    AppState* m_appState;
    QPushButton* m_historyButton = nullptr;
    QPointer<QWidget> m_history;  // the popup that holds today's history
};

}  // namespace kestrune
