/*
 * Shows a card scan in progress as one centred column: spinner, title, card name, a block of
 * counts and a cancel button. Progress comes in through setProgress(), which fills the block and
 * shows it, or hides it when there is no progress. Cancel is passed on as a signal; the view does
 * not stop the scan itself.
 */
#include "ui/cardkeep/CardkeepScanningView.h"

#include "ui/cardkeep/ScanCountBadge.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

CardkeepScanningView::CardkeepScanningView(const QString& volumeName, QWidget* parent)
    : QWidget(parent), m_volumeName(textLabel(volumeName, 12, QFont::Normal, this, palette::secondaryText())) {
    setObjectName(QStringLiteral("CardkeepScanningView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 12);
    column->setSpacing(16);
    // This stretch and the one at the end of the column share the spare height, which keeps the
    // contents vertically centred.
    column->addStretch();
    // The spinner 1.2 times its usual size.
    column->addWidget(new Spinner(24, this), 0, Qt::AlignCenter);
    column->addWidget(textLabel(uiText(QStringLiteral("cardkeep.scan.title")), 15, QFont::DemiBold, this), 0,
                      Qt::AlignCenter);
    m_volumeName->setObjectName(QStringLiteral("volumeName"));
    column->addWidget(m_volumeName, 0, Qt::AlignCenter);

    // One container for the total, the badges and the folder, so a single call shows or hides them
    // together.
    m_counts = new QWidget(this);
    m_counts->setObjectName(QStringLiteral("counts"));
    auto* counts = new QVBoxLayout(m_counts);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(8);
    m_found = textLabel({}, 12, QFont::Medium, m_counts);
    m_found->setObjectName(QStringLiteral("found"));
    counts->addWidget(m_found, 0, Qt::AlignCenter);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(16);
    badges->addStretch();
    // The captions are fixed texts.
    m_video = new ScanCountBadge(QStringLiteral("film"), 0, QStringLiteral("Video"), m_counts);
    m_audio = new ScanCountBadge(QStringLiteral("waveform"), 0, QStringLiteral("Audio"), m_counts);
    m_photo = new ScanCountBadge(QStringLiteral("photo"), 0, QStringLiteral("Photo"), m_counts);
    badges->addWidget(m_video);
    badges->addWidget(m_audio);
    badges->addWidget(m_photo);
    badges->addStretch();
    counts->addLayout(badges);
    // Eliding in the middle keeps both the start and the end of a long path readable.
    m_folder = new ElidedLabel(Qt::ElideMiddle, m_counts);
    m_folder->setObjectName(QStringLiteral("currentDirectory"));
    m_folder->setAlignment(Qt::AlignCenter);
    QFont folderFont = m_folder->font();
    folderFont.setPixelSize(10);
    m_folder->setFont(folderFont);
    setLabelColor(m_folder, withOpacity(palette::secondaryText(), 0.7));
    counts->addWidget(m_folder);
    column->addWidget(m_counts);

    m_cancel = smallButton(uiText(QStringLiteral("cardkeep.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &CardkeepScanningView::onCancel);
    column->addWidget(m_cancel, 0, Qt::AlignCenter);
    column->addStretch();
    // Starts with the counts hidden, so no zeros are shown before the first report.
    setProgress(std::nullopt);
}

void CardkeepScanningView::setVolumeName(const QString& name) { m_volumeName->setText(name); }

// With no progress it returns early and leaves the old values in the hidden widgets; the next
// report overwrites them. An empty folder hides just the folder line, and the counts stay.
void CardkeepScanningView::setProgress(const std::optional<ScanProgress>& progress) {
    m_counts->setVisible(progress.has_value());
    if (!progress) return;
    m_found->setText(uiPlural(QStringLiteral("cardkeep.scan.found"), progress->filesFound));
    m_video->setCount(progress->videoCount);
    m_audio->setCount(progress->audioCount);
    m_photo->setCount(progress->photoCount);
    m_folder->setFullText(progress->currentDirectory);
    m_folder->setVisible(!progress->currentDirectory.isEmpty());
}

bool CardkeepScanningView::showsCounts() const { return !m_counts->isHidden(); }

// Both checks are needed: after a report with a folder, setProgress(nullopt) hides the container
// but leaves the folder label's own hidden flag unset.
bool CardkeepScanningView::showsFolder() const { return showsCounts() && !m_folder->isHidden(); }

}  // namespace kestrune
