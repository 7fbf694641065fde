#pragma once

#include "cardkeep/CardkeepTransfer.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace kestrune {

class CardkeepCopyingView;
class CardkeepReportView;
class CardkeepTransferManager;
class CardkeepTransferRow;
class CardkeepTransferSelection;
class VolumeDetector;

// The transfers of this run: a list, or the selected transfer's copying view until it has a
// report, then its report (switched as soon as the report arrives). Owns their actions.
class CardkeepDashboardView : public QWidget {
    Q_OBJECT
public:
    using PathAction = std::function<void(const QString& path)>;

    CardkeepDashboardView(CardkeepTransferManager& transferManager, CardkeepTransferSelection& selection,
                          VolumeDetector& volumeDetector, QWidget* parent = nullptr);

    // Tests put their own in place of the desktop's opener and file manager.
    void setOpener(PathAction open) { m_open = std::move(open); }
    void setFolderShower(PathAction show) { m_showFolder = std::move(show); }

    bool showsList() const;
    bool showsEmptyState() const;
    QString emptyText() const;
    QList<CardkeepTransferRow*> rows() const { return m_order; }
    QPushButton* newImportButton() const { return m_newImport; }
    CardkeepCopyingView* copyingView() const;
    CardkeepReportView* reportView() const;

signals:
    void onNewImport();

private:
    void rebuildList();
    void refreshDetail();
    void showCopying(CardkeepTransfer& transfer);
    void showReport(CardkeepTransfer& transfer);
    void updateEject();
    CardkeepTransfer* selectedTransfer() const;

    CardkeepTransferManager& m_manager;
    CardkeepTransferSelection& m_selection;
    VolumeDetector& m_volumes;
    PathAction m_open;
    PathAction m_showFolder;
    QStackedLayout* m_stack;
    QWidget* m_listPage;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QWidget* m_listScroll;
    QVBoxLayout* m_rowsLayout;
    QPushButton* m_newImport;
    QHash<QUuid, CardkeepTransferRow*> m_rows;
    QList<CardkeepTransferRow*> m_order;
    QPointer<QWidget> m_detail;
    QUuid m_detailId;
    bool m_detailIsReport = false;
    QPointer<CardkeepTransfer> m_watched;
};

}  // namespace kestrune
