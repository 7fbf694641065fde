/*
 * Shows what a copy is about to do before it starts: the file count and size, the duplicates, the
 * refused names and the folder tree. totalsOf() first reduces the mappings and decisions to a few
 * sums, and the constructor builds the boxes those sums call for. Everything that depends on the
 * skip choice is written by redraw(), which runs at the end of construction and after each toggle.
 * Start and back go out through the callbacks passed in.
 */
#include "ui/cardkeep/CardkeepStructurePreviewView.h"

#include "core/Localization.h"
#include "ui/cardkeep/CardkeepFolderTreeView.h"
#include "ui/cardkeep/CardkeepNameCheck.h"
#include "ui/cardkeep/CardkeepStepFrame.h"
#include "ui/common/Labels.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// A text of the step that wraps at the window's width, in any language, rather than push the
// step wider than the window.
QLabel* wrappingLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent,
                      const QColor& color = {}) {
    QLabel* label = textLabel(text, pixelSize, weight, parent, color);
    label->setWordWrap(true);
    return label;
}

// A row of a text that takes the room and wraps, and a byte count at its end, both on the text's
// first line.
QHBoxLayout* countRow(QLabel* text, QLabel* size, int spacing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    // The stretch gives the text the whole remaining width, so it wraps there while the size keeps
    // its natural width at the end.
    row->addWidget(text, 1, Qt::AlignTop);
    // A null size leaves a row with the text alone.
    if (size) row->addWidget(size, 0, Qt::AlignTop);
    return row;
}

// A box of the summary on a tint, its first row a symbol in that tint and a text.
QFrame* tintedBox(const QString& name, const QColor& tint, double opacity, int spacing, const QString& symbol,
                  QLabel* text, QWidget* parent, QVBoxLayout** column, QHBoxLayout** heading) {
    // Hands back both layouts: the caller appends further rows to column and may add to the end of
    // heading, as the duplicate box does with its byte count.
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // Selecting by object name keeps the fill and the rounded corners off the widgets inside the
    // box.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 8px; }")
                           .arg(name, withOpacity(tint, opacity).name(QColor::HexArgb)));
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(10, 10, 10, 10);
    (*column)->setSpacing(spacing);
    *heading = new QHBoxLayout;
    (*heading)->setSpacing(6);
    (*heading)->addWidget(symbolLabel(symbol, 12, box, tint), 0, Qt::AlignTop);
    // The label is made before the box exists and so starts under another parent; here it moves
    // into the box.
    text->setParent(box);
    (*heading)->addWidget(text, 1, Qt::AlignTop);
    (*column)->addLayout(*heading);
    return box;
}

// Files the copy will leave out because a folder name on their way was refused, and why.
QWidget* buildRefusedBox(const CardkeepStructurePreviewView::Totals& totals, QWidget* parent) {
    QVBoxLayout* column = nullptr;
    QHBoxLayout* heading = nullptr;
    QLabel* title = wrappingLabel(uiPlural(QStringLiteral("cardkeep.preview.refused %lld"), totals.refusedCount), 12,
                                  QFont::Medium, parent);
    QFrame* box = tintedBox(QStringLiteral("refusedBox"), kSystemOrange, 0.1, 4,
                            QStringLiteral("exclamationmark.triangle.fill"), title, parent, &column, &heading);
    // The title counts files, while these lines list distinct refusals: five files held back by
    // the same refused name give a count of 5 and one line.
    for (const PathCheckError& refusal : totals.refusals) {
        QLabel* reason = wrappingLabel(uiFormat(QStringLiteral("cardkeep.preview.refused_name %@ %@"),
                                                {refusal.input, refusalReason(refusal)}),
                                       11, QFont::Normal, box, palette::secondaryText());
        // 18 is the symbol's 12 plus the heading's spacing of 6, which lines the reasons up under
        // the title.
        reason->setContentsMargins(18, 0, 0, 0);
        column->addWidget(reason);
    }
    return box;
}

}  // namespace

// Both decision lists are matched to the mappings by index, so they must be in the same order.
// Where a list is shorter, the files beyond its end still count in the totals but not as
// duplicates or as in place.
CardkeepStructurePreviewView::Totals CardkeepStructurePreviewView::totalsOf(
    const QList<CardkeepFileMapping>& mappings, const CardkeepCopyDecider::BothWays& decisions) {
    Totals totals;
    for (qsizetype i = 0; i < mappings.size(); ++i) {
        const CardkeepFileMapping& mapping = mappings[i];
        // A refused file is counted here and nowhere else. It stays out of totalFiles and
        // totalSize, so later subtractions start from files that can be copied.
        if (mapping.planError) {
            ++totals.refusedCount;
            if (!totals.refusals.contains(*mapping.planError)) totals.refusals.append(*mapping.planError);
            continue;
        }
        const qint64 size = mapping.source.fileSize;
        ++totals.totalFiles;
        totals.totalSize += size;
        // The two lists answer different questions, one for a run that skips duplicates and one
        // for a run that copies them. The checks are independent, so one file can add to both
        // pairs of sums.
        if (i < decisions.skipping.size() && decisions.skipping[i].isInProject()) {
            ++totals.duplicateCount;
            totals.duplicateSize += size;
        }
        if (i < decisions.copying.size() && decisions.copying[i].kind == CardkeepCopyDecision::Kind::alreadyThere) {
            ++totals.inPlaceCount;
            totals.inPlaceSize += size;
        }
    }
    return totals;
}

CardkeepStructurePreviewView::CardkeepStructurePreviewView(const CardkeepTargetFolder& tree, const Totals& totals,
                                                           bool& skipDuplicates, std::function<void()> onStartCopy,
                                                           std::function<void()> onBack, QWidget* parent)
    : QWidget(parent),
      m_totals(totals),
      m_skipDuplicates(skipDuplicates),
      m_onStartCopy(std::move(onStartCopy)),
      m_onBack(std::move(onBack)) {
    setObjectName(QStringLiteral("CardkeepStructurePreviewView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new CardkeepStepFrame(uiText(QStringLiteral("cardkeep.preview.title")),
                                        uiText(QStringLiteral("cardkeep.preview.start_copy")), 12, 4, 12, this);
    outer->addWidget(frame);
    QWidget* content = frame->content();
    QVBoxLayout* column = frame->column();
    const Localization& text = Localization::shared();

    // The labels that depend on the skip choice start out empty; redraw() gives them their text.
    m_summaryCount = wrappingLabel(QString(), 12, QFont::Normal, content);
    m_summaryCount->setObjectName(QStringLiteral("summaryCount"));
    m_summarySize = textLabel(QString(), 12, QFont::Medium, content, palette::secondaryText());
    QHBoxLayout* summary = countRow(m_summaryCount, m_summarySize, 6);
    summary->setContentsMargins(0, 0, 0, 8);
    column->addLayout(summary);

    // Without duplicates there is nothing to choose, so the box and its checkbox are not built,
    // and redraw() tests m_skip before it touches them.
    if (totals.duplicateCount >= 1) {
        QVBoxLayout* boxColumn = nullptr;
        QHBoxLayout* heading = nullptr;
        QFrame* box = tintedBox(
            QStringLiteral("duplicateBox"), kSystemBlue, 0.08, 8, QStringLiteral("arrow.triangle.2.circlepath"),
            wrappingLabel(uiPlural(QStringLiteral("cardkeep.preview.duplicates"), totals.duplicateCount), 12,
                          QFont::Normal, content),
            content, &boxColumn, &heading);
        heading->addWidget(textLabel(text.byteCount(totals.duplicateSize), 11, QFont::Normal, box, palette::secondaryText()),
                           0, Qt::AlignTop);
        m_skip = new QCheckBox(uiText(QStringLiteral("cardkeep.preview.skip_duplicates")), box);
        QFont font = m_skip->font();
        font.setPixelSize(12);
        m_skip->setFont(font);
        boxColumn->addWidget(m_skip);
        m_copyRow = new QWidget(box);
        m_copyCount = wrappingLabel(QString(), 11, QFont::Medium, m_copyRow, palette::secondaryText());
        m_copySize = textLabel(QString(), 11, QFont::Medium, m_copyRow, palette::secondaryText());
        QHBoxLayout* copy = countRow(m_copyCount, m_copySize, 4);
        // countRow() has already placed the text and the size, so the symbol is inserted at index
        // 0 to stand in front of them.
        copy->insertWidget(0, symbolLabel(QStringLiteral("doc.on.doc"), 10, m_copyRow, palette::secondaryText()), 0,
                           Qt::AlignTop);
        copy->setContentsMargins(0, 0, 0, 0);
        m_copyRow->setLayout(copy);
        boxColumn->addWidget(m_copyRow);
        m_duplicateBox = box;
        column->addWidget(box);
        column->addSpacing(8);
        // The order matters: the choice is stored first because redraw() reads it, and the signal
        // goes out last so that listeners find the view up to date.
        connect(m_skip, &QCheckBox::toggled, this, [this](bool on) {
            m_skipDuplicates = on;
            redraw();
            emit skipDuplicatesChanged(on);
        });
    }
    if (totals.refusedCount > 0) {
        m_refusedBox = buildRefusedBox(totals, content);
        column->addWidget(m_refusedBox);
        column->addSpacing(8);
    }
    m_tree = new CardkeepFolderTreeView(tree, content);
    column->addWidget(m_tree);
    column->addStretch(1);

    // The button belongs to the step frame; this view sets its icon, text and enabled state.
    m_start = frame->button();
    m_start->setIcon(QIcon(tintedSymbol(QStringLiteral("doc.on.doc.fill"), 13, Qt::white)));
    connect(frame, &CardkeepStepFrame::backClicked, this, [this] {
        // Calling an empty std::function throws, so a callback that was not given is passed over.
        if (m_onBack) m_onBack();
    });
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (m_onStartCopy) m_onStartCopy();
    });
    // Comes last because it writes to widgets created above, the start button among them.
    redraw();
}

// Which files drop out depends on the choice. With 10 files, 4 duplicates and 1 already in place,
// skipping leaves 10 - 4 = 6 and not skipping leaves 10 - 1 = 9.
qint64 CardkeepStructurePreviewView::filesToCopy() const {
    return m_totals.totalFiles - (m_skipDuplicates ? m_totals.duplicateCount : m_totals.inPlaceCount);
}

// Uses the same choice as filesToCopy(), so the count and the size shown side by side describe the
// same set of files.
qint64 CardkeepStructurePreviewView::bytesToCopy() const {
    return m_totals.totalSize - (m_skipDuplicates ? m_totals.duplicateSize : m_totals.inPlaceSize);
}

// Brings the texts, the checkbox and the start button in line with m_skipDuplicates. If all 3
// files are duplicates and already in place, the count is 0 either way, but the button is disabled
// just while skipping is on; with it off, the run still has 3 files to go through.
void CardkeepStructurePreviewView::redraw() {
    const QString copyText = uiPlural(QStringLiteral("cardkeep.preview.files_to_copy"), filesToCopy());
    m_summaryCount->setText(uiPlural(QStringLiteral("cardkeep.preview.summary"), filesToCopy()));
    m_summarySize->setText(Localization::shared().byteCount(bytesToCopy()));
    if (m_skip) {
        // setChecked() would otherwise emit toggled, which runs redraw() again and reports a
        // change the user did not make.
        const QSignalBlocker blocker(m_skip);
        m_skip->setChecked(m_skipDuplicates);
        // The row repeats what is left after skipping, so it is hidden when duplicates are not
        // skipped.
        m_copyRow->setVisible(m_skipDuplicates);
        m_copyCount->setText(copyText);
        m_copySize->setText(Localization::shared().byteCount(bytesToCopy()));
    }
    // The button names the number of files just when skipping takes some out of the run; otherwise
    // it keeps its plain title.
    const bool counting = m_totals.duplicateCount > 0 && m_skipDuplicates;
    m_start->setText(counting ? copyText : uiText(QStringLiteral("cardkeep.preview.start_copy")));
    // Files left in the run are copied or, where they lie in place already, checked again.
    m_start->setEnabled(m_skipDuplicates ? filesToCopy() != 0 : m_totals.totalFiles != 0);
}

}  // namespace kestrune
