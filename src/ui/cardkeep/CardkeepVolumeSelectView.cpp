/*
 * Shows either a waiting page or a scrolling list with one row per volume. The constructor builds
 * both pages, then fills the list from the detector and does so again at each of its changes,
 * always through showVolumes(). A tap leaves as onSelect() with the row's volume; this view keeps
 * no selection.
 */
#include "ui/cardkeep/CardkeepVolumeSelectView.h"

#include "app/VolumeDetector.h"
#include "ui/cardkeep/CardkeepNavBar.h"
#include "ui/cardkeep/VolumeRow.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrune {

CardkeepVolumeSelectView::CardkeepVolumeSelectView(VolumeDetector& volumeDetector, QWidget* parent)
    : QWidget(parent), m_volumeDetector(volumeDetector) {
    setObjectName(QStringLiteral("CardkeepVolumeSelectView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new CardkeepNavBar(uiText(QStringLiteral("cardkeep.volume.title")), false, this));
    // Pages are told apart by the order they are added in: the waiting page is 0, the list 1.
    // showVolumes() and isWaiting() depend on it.
    m_stack = new QStackedLayout;
    column->addLayout(m_stack, 1);

    m_waiting = new QWidget(this);
    m_waiting->setObjectName(QStringLiteral("waiting"));
    auto* waiting = new QVBoxLayout(m_waiting);
    waiting->setSpacing(12);
    waiting->addStretch();
    waiting->addWidget(new Spinner(20, m_waiting), 0, Qt::AlignCenter);
    waiting->addWidget(textLabel(uiText(QStringLiteral("cardkeep.volume.waiting")), 12, QFont::Normal, m_waiting,
                                 palette::secondaryText()),
                       0, Qt::AlignCenter);
    waiting->addStretch();
    m_stack->addWidget(m_waiting);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("volumeList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_list = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(12, 12, 12, 12);
    m_rowsLayout->setSpacing(8);
    // This stretch stays the last item and pushes the rows to the top.
    m_rowsLayout->addStretch();
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);

    connect(&m_volumeDetector, &VolumeDetector::externalVolumesChanged, this,
            [this] { showVolumes(m_volumeDetector.externalVolumes()); });
    // The signal covers later changes only, so cards already mounted are shown here.
    showVolumes(m_volumeDetector.externalVolumes());
}

void CardkeepVolumeSelectView::showVolumes(const QList<ExternalVolume>& volumes) {
    // Every listing gives the volumes new ids, so the rows are made anew.
    for (VolumeRow* row : m_rows) retire(row);
    m_rows.clear();
    for (const ExternalVolume& volume : volumes) {
        auto* row = new VolumeRow(volume, m_list);
        // The volume is captured by value, so a tap reports what this row shows even if the
        // detector's list has changed since.
        connect(row, &VolumeRow::onTap, this, [this, volume] { emit onSelect(volume); });
        // Inserts just before the stretch: with two rows the layout counts 3 items, so the third
        // row goes in at index 2. Rows therefore keep the order of the list.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
        m_rows.append(row);
    }
    m_stack->setCurrentIndex(volumes.isEmpty() ? 0 : 1);
}

bool CardkeepVolumeSelectView::isWaiting() const { return m_stack->currentIndex() == 0; }

}  // namespace kestrune
