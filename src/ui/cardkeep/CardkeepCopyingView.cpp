/*
 * Lays out the screen for one transfer and keeps it current from that transfer's change signals.
 * The constructor builds the widgets first, then connects the signals, then runs the update
 * methods once, so the screen is filled before the first change arrives. The update methods take
 * no values from the signals but read the transfer again, so the order in which changes come in
 * does not matter. The transfer is held through a guarded pointer, and each update returns early
 * once it is gone. Button clicks leave as signals of the view and change nothing here.
 */
#include "ui/cardkeep/CardkeepCopyingView.h"

#include "cardkeep/CardkeepTransfer.h"
#include "ui/cardkeep/CardkeepNavBar.h"
#include "ui/cardkeep/VerificationStepRow.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Eliding in the middle keeps both the start of a path and its file name in view. The default
// colour is an invalid QColor, which leaves the label's own colour alone.
ElidedLabel* copyingElided(int pixels, QFont::Weight weight, QWidget* parent, const QColor& color = {}) {
    auto* label = new ElidedLabel(Qt::ElideMiddle, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    if (color.isValid()) setLabelColor(label, color);
    return label;
}

// A symbol and a text side by side, 11 points, secondary.
QWidget* copyingIconText(const QString& symbol, QLabel** text, QWidget* parent) {
    // The caller gets the box to show or hide as a whole and, through the out pointer, the label
    // to fill. Both the symbol and the label are children of the box and go with it.
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(symbolLabel(symbol, 11, box, palette::secondaryText()));
    *text = textLabel({}, 11, QFont::Normal, box, palette::secondaryText());
    row->addWidget(*text);
    return box;
}

}  // namespace

// With hasBack the title sits in a fixed bar, without it at the top of the scrolled content.
// m_title stays null with a bar and m_newImport stays null without hasNewImport, so users of those
// accessors must allow for null.
CardkeepCopyingView::CardkeepCopyingView(CardkeepTransfer& transfer, bool hasBack, bool hasNewImport, QWidget* parent)
    : QWidget(parent), m_transfer(&transfer) {
    setObjectName(QStringLiteral("CardkeepCopyingView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (hasBack) {
        auto* bar = new CardkeepNavBar(uiText(QStringLiteral("cardkeep.copy.title")), true, this);
        connect(bar, &CardkeepNavBar::onBack, this, &CardkeepCopyingView::onBack);
        column->addWidget(bar);
        column->addWidget(dividerLine(this));
    }

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* content = new QVBoxLayout(inner);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(16);
    if (!hasBack) {
        m_title = textLabel(uiText(QStringLiteral("cardkeep.copy.title")), 15, QFont::DemiBold, inner);
        m_title->setObjectName(QStringLiteral("title"));
        content->addWidget(m_title, 0, Qt::AlignHCenter);
    }
    m_progress = new QProgressBar(inner);
    // QProgressBar counts in integers, so 1000 steps give tenths of a percent. The upper bound
    // must match the factor in updateProgress.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    content->addWidget(m_progress);
    m_counter = textLabel({}, 24, QFont::Bold, inner);
    m_counter->setObjectName(QStringLiteral("counter"));
    QFont counterFont = m_counter->font();
    // Digits of equal width keep the counter from jittering as it counts up. The style hint steers
    // Qt to a similar font if the family is not found.
    counterFont.setStyleHint(QFont::Monospace);
    counterFont.setFamily(QStringLiteral("monospace"));
    m_counter->setFont(counterFont);
    content->addWidget(m_counter, 0, Qt::AlignHCenter);

    m_fileBlock = new QWidget(inner);
    m_fileBlock->setObjectName(QStringLiteral("currentFile"));
    auto* fileColumn = new QVBoxLayout(m_fileBlock);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(2);
    m_file = copyingElided(12, QFont::Medium, m_fileBlock);
    m_destination = copyingElided(10, QFont::Normal, m_fileBlock, palette::secondaryText());
    fileColumn->addWidget(m_file);
    fileColumn->addWidget(m_destination);
    content->addWidget(m_fileBlock);

    // The stretches on both sides centre the pair, and also centre one part alone when updateSpeed
    // hides the other.
    m_speedRow = new QWidget(inner);
    auto* speedRow = new QHBoxLayout(m_speedRow);
    speedRow->setContentsMargins(0, 0, 0, 0);
    speedRow->setSpacing(16);
    speedRow->addStretch();
    m_speed = copyingIconText(QStringLiteral("gauge.with.dots.needle.33percent"), &m_speedText, m_speedRow);
    m_time = copyingIconText(QStringLiteral("clock"), &m_timeText, m_speedRow);
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_time);
    speedRow->addStretch();
    content->addWidget(m_speedRow);
    content->addWidget(dividerLine(inner));

    auto* panel = new QFrame(inner);
    panel->setObjectName(QStringLiteral("verificationPanel"));
    // The selector names this one frame, so the labels and rows inside do not take on its
    // background. It must stay equal to the object name set above.
    panel->setStyleSheet(QStringLiteral("QFrame#verificationPanel { background: %1; border-radius: 8px; }")
                             .arg(palette::controlBackground().name()));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(12, 12, 12, 12);
    panelColumn->setSpacing(6);
    panelColumn->addWidget(textLabel(uiText(QStringLiteral("cardkeep.copy.verification")), 11, QFont::Medium, panel,
                                     palette::secondaryText()),
                           0, Qt::AlignHCenter);
    // The order is fixed: updateSteps addresses the rows by index, 0 for size, 1 for checksum and
    // 2 for bytes.
    for (const char* key : {"cardkeep.copy.step.size", "cardkeep.copy.step.checksum", "cardkeep.copy.step.bytes"}) {
        auto* step = new VerificationStepRow(uiText(QString::fromLatin1(key)), panel);
        panelColumn->addWidget(step);
        m_steps.append(step);
    }
    content->addWidget(panel);
    content->addStretch();
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);

    column->addWidget(dividerLine(this));
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 8);
    bottom->setSpacing(8);
    m_cancel = smallButton(uiText(QStringLiteral("cardkeep.copy.cancel")), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // The style sheet colours only the button's text, so the symbol has to be tinted red on its
    // own.
    m_cancel->setIcon(QIcon(tintedSymbol(QStringLiteral("xmark.circle"), 11, QColor(Qt::red))));
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    connect(m_cancel, &QPushButton::clicked, this, &CardkeepCopyingView::onCancel);
    bottom->addWidget(m_cancel);
    bottom->addStretch();
    if (hasNewImport) {
        m_newImport = smallButton(uiText(QStringLiteral("cardkeep.dashboard.new_import")), this);
        m_newImport->setObjectName(QStringLiteral("newImport"));
        m_newImport->setIcon(Symbols::icon(QStringLiteral("plus.circle.fill")));
        connect(m_newImport, &QPushButton::clicked, this, &CardkeepCopyingView::onNewImport);
        bottom->addWidget(m_newImport);
    }
    m_pause = smallButton({}, this);
    m_pause->setObjectName(QStringLiteral("pause"));
    connect(m_pause, &QPushButton::clicked, this, &CardkeepCopyingView::onPauseResume);
    bottom->addWidget(m_pause);
    column->addLayout(bottom);

    connect(&transfer, &CardkeepTransfer::progressChanged, this, &CardkeepCopyingView::updateProgress);
    connect(&transfer, &CardkeepTransfer::copiedCountChanged, this, &CardkeepCopyingView::updateProgress);
    connect(&transfer, &CardkeepTransfer::currentFileChanged, this, &CardkeepCopyingView::updateFile);
    connect(&transfer, &CardkeepTransfer::currentDestinationPathChanged, this, &CardkeepCopyingView::updateFile);
    connect(&transfer, &CardkeepTransfer::copySpeedChanged, this, &CardkeepCopyingView::updateSpeed);
    connect(&transfer, &CardkeepTransfer::estimatedTimeRemainingChanged, this, &CardkeepCopyingView::updateSpeed);
    connect(&transfer, &CardkeepTransfer::isPausedChanged, this, &CardkeepCopyingView::updatePause);
    // Each step row depends on both its own result and the current phase, so all four signals
    // refresh the three rows together. The braced list has a single element type, so a signal
    // added here needs the same signature as the others.
    for (auto signal : {&CardkeepTransfer::currentPhaseChanged, &CardkeepTransfer::currentFileSizeOKChanged,
                        &CardkeepTransfer::currentFileChecksumOKChanged, &CardkeepTransfer::currentFileBytesOKChanged})
        connect(&transfer, signal, this, &CardkeepCopyingView::updateSteps);
    updateProgress();
    updateFile();
    updateSpeed();
    updatePause();
    updateSteps();
}

QString CardkeepCopyingView::counterText() const { return m_counter->text(); }

// isHidden tells whether the block itself was hidden. isVisible would also be false whenever a
// parent is not on screen.
bool CardkeepCopyingView::showsCurrentFile() const { return !m_fileBlock->isHidden(); }

bool CardkeepCopyingView::showsSpeedRow() const { return !m_speed->isHidden() || !m_time->isHidden(); }

void CardkeepCopyingView::updateProgress() {
    if (!m_transfer) return;
    // Values outside the bar's range would be ignored by QProgressBar, hence the clamp: 1.2
    // becomes 1000. The cast cuts off the rest, so 0.4567 shows as 456.
    m_progress->setValue(int(std::clamp(m_transfer->progress(), 0.0, 1.0) * 1000));
    m_counter->setText(uiFormat(QStringLiteral("%lld / %lld"), {QString::number(m_transfer->copiedCount()),
                                                                 QString::number(m_transfer->totalCount())}));
}

// Without a current file the whole block disappears, destination included, even if a destination
// path is set. With a file but no destination only the second line goes.
void CardkeepCopyingView::updateFile() {
    if (!m_transfer) return;
    const QString file = m_transfer->currentFile();
    m_fileBlock->setVisible(!file.isEmpty());
    m_file->setFullText(file);
    m_destination->setFullText(m_transfer->currentDestinationPath());
    m_destination->setVisible(!m_transfer->currentDestinationPath().isEmpty());
}

void CardkeepCopyingView::updateSpeed() {
    if (!m_transfer) return;
    m_speedText->setText(m_transfer->copySpeed());
    m_speed->setVisible(!m_transfer->copySpeed().isEmpty());
    m_timeText->setText(m_transfer->estimatedTimeRemaining());
    m_time->setVisible(!m_transfer->estimatedTimeRemaining().isEmpty());
}

// The button names what a click will do, not the present state: a paused transfer shows the resume
// text and the play symbol.
void CardkeepCopyingView::updatePause() {
    if (!m_transfer) return;
    const bool paused = m_transfer->isPaused();
    m_pause->setText(uiText(paused ? QStringLiteral("cardkeep.copy.resume") : QStringLiteral("cardkeep.copy.pause")));
    m_pause->setIcon(Symbols::icon(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill")));
}

// Each row gets the result of its check and whether that check is the one under way. The size row
// counts as active during the copying phase. In the checksum phase, for instance, row 1 is active
// while rows 0 and 2 show just their results.
void CardkeepCopyingView::updateSteps() {
    if (!m_transfer) return;
    const CardkeepVerificationPhase phase = m_transfer->currentPhase();
    m_steps[0]->setState(m_transfer->currentFileSizeOK(), phase == CardkeepVerificationPhase::copying);
    m_steps[1]->setState(m_transfer->currentFileChecksumOK(), phase == CardkeepVerificationPhase::checksum);
    m_steps[2]->setState(m_transfer->currentFileBytesOK(), phase == CardkeepVerificationPhase::byteCompare);
}

}  // namespace kestrune
