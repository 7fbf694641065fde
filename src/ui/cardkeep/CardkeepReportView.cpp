/*
 * Builds the page shown after a card transfer from one copy report: a shield verdict, a summary
 * panel, panels listing files, and a button bar below the scrolling part. The constructor does
 * nearly all the work in one pass, and the file panels that do not apply are built but hidden, so
 * their accessors still have a widget to answer from. Afterwards the record error and the eject
 * message can change through their setters. The query methods read their answers back from the
 * widgets' text and hidden state. Button clicks leave the view as signals, so carrying out the
 * action is up to whoever connects to them.
 */
#include "ui/cardkeep/CardkeepReportView.h"

#include "core/Localization.h"
#include "ui/cardkeep/CardkeepReportResultDelegate.h"
#include "ui/cardkeep/CardkeepReportResultsModel.h"
#include "ui/cardkeep/ReportStatRow.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

namespace {

const QColor kSkippedBlue(0, 122, 255);

// Returns the frame and hands its layout back through column, which the caller fills. The fixed
// vertical policy holds the panel to the height its contents ask for, so spare height on the page
// does not stretch it.
QFrame* reportPanel(const QString& name, const QColor& fill, int spacing, QWidget* parent, QVBoxLayout** column) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The selector names this one frame because QLabel is itself a QFrame: a plain QFrame rule
    // would also paint the labels inside. HexArgb keeps the alpha, without which the faint red and
    // orange panels would come out solid.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 8px; }").arg(name, fill.name(QColor::HexArgb)));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    *column = new QVBoxLayout(frame);
    (*column)->setContentsMargins(12, 12, 12, 12);
    (*column)->setSpacing(spacing);
    return frame;
}

// Adds a caption at the left and an empty value label at the right, pushed apart by the stretch,
// and returns the value label so that the caller can set its text and keep it for later reading.
QLabel* reportSummaryLine(const QString& label, QVBoxLayout* column, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(textLabel(label, 12, QFont::Normal, parent, palette::secondaryText()));
    row->addStretch();
    auto* value = textLabel({}, 12, QFont::Medium, parent);
    row->addWidget(value);
    column->addLayout(row);
    return value;
}

QPushButton* reportBarButton(const QString& key, const QString& symbol, QWidget* parent) {
    QPushButton* button = smallButton(uiText(key), parent);
    button->setIcon(Symbols::icon(symbol));
    return button;
}

}  // namespace

// Goes by the outcome alone, not by the counts, so a report with no failures still does not count
// as verified unless its outcome says so.
bool CardkeepReportView::isVerified(const CardkeepCopyReport& report) {
    return report.outcome() == CardkeepTransferOutcome::verified;
}

CardkeepReportView::CardkeepReportView(const CardkeepCopyReport& report, QWidget* parent)
    : QWidget(parent), m_report(report) {
    setObjectName(QStringLiteral("CardkeepReportView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the viewport's width, which gives the word-wrapped labels a
    // width to wrap at.
    m_scroll->setWidgetResizable(true);
    auto* inner = new QWidget(m_scroll);
    auto* content = new QVBoxLayout(inner);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(16);

    // There are just two looks: an outcome other than verified, cancelled included, gets the
    // orange exclamation shield. The symbol's name is kept because verdictSymbol() reports it.
    const bool verified = isVerified(report);
    m_verdictSymbol = verified ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("exclamationmark.shield.fill");
    auto* verdict = symbolLabel(m_verdictSymbol, 44, inner, verified ? kSystemGreen : kSystemOrange);
    verdict->setObjectName(QStringLiteral("verdict"));
    content->addWidget(verdict, 0, Qt::AlignHCenter);
    content->addWidget(textLabel(uiText(QStringLiteral("cardkeep.report.title")), 15, QFont::DemiBold, inner), 0,
                       Qt::AlignHCenter);

    const bool cancelled = report.outcome() == CardkeepTransferOutcome::cancelled;
    // The label exists for every outcome, with an empty text and hidden unless the run was
    // cancelled, so cancelNote() can query it without a null check.
    m_cancelNote = textLabel(cancelled ? uiText(QStringLiteral("cardkeep.report.cancelled_note")) : QString(), 12,
                             QFont::Medium, inner, kSystemOrange);
    m_cancelNote->setObjectName(QStringLiteral("cancelNote"));
    m_cancelNote->setWordWrap(true);
    m_cancelNote->setAlignment(Qt::AlignHCenter);
    m_cancelNote->setVisible(cancelled);
    content->addWidget(m_cancelNote);

    QVBoxLayout* summary = nullptr;
    m_summary = reportPanel(QStringLiteral("summary"), palette::controlBackground(), 8, inner, &summary);
    const auto count = [](qint64 value) { return QString::number(value); };
    // The verified row is shown even at zero. The rows after it appear from a count of one: 10
    // successes, 0 warnings and 2 failures, with nothing left out or skipped, give two rows,
    // verified and failed.
    summary->addWidget(new ReportStatRow(QStringLiteral("checkmark.circle.fill"), kSystemGreen,
                                         uiText(QStringLiteral("cardkeep.report.verified")), count(report.successCount()),
                                         uiText(QStringLiteral("cardkeep.report.all_checks")), m_summary));
    if (report.warningCount() >= 1)
        summary->addWidget(new ReportStatRow(QStringLiteral("exclamationmark.triangle.fill"), kSystemOrange,
                                             uiText(QStringLiteral("cardkeep.report.warnings")), count(report.warningCount()),
                                             uiText(QStringLiteral("cardkeep.report.retried")), m_summary));
    if (report.failCount() >= 1)
        summary->addWidget(new ReportStatRow(QStringLiteral("xmark.circle.fill"), Qt::red,
                                             uiText(QStringLiteral("cardkeep.report.failed")), count(report.failCount()), {},
                                             m_summary));
    if (report.notCopiedCount() >= 1)
        summary->addWidget(new ReportStatRow(QStringLiteral("xmark.circle"), kSystemOrange,
                                             uiText(QStringLiteral("cardkeep.report.not_copied")),
                                             count(report.notCopiedCount()), {}, m_summary));
    if (report.skippedCount >= 1)
        summary->addWidget(new ReportStatRow(QStringLiteral("arrow.triangle.2.circlepath"), kSkippedBlue,
                                             uiText(QStringLiteral("cardkeep.report.skipped")), count(report.skippedCount), {},
                                             m_summary));
    summary->addWidget(dividerLine(m_summary));
    m_duration = reportSummaryLine(uiText(QStringLiteral("cardkeep.report.duration")), summary, m_summary);
    m_duration->setText(report.formattedDuration());
    m_size = reportSummaryLine(uiText(QStringLiteral("cardkeep.report.total_size")), summary, m_summary);
    m_size->setText(Localization::shared().byteCount(report.totalSize));
    content->addWidget(m_summary);

    // Starts empty and hidden, and a hidden widget takes no room in the layout. setRecordError()
    // fills it once there is an error to show.
    m_recordError = textLabel({}, 11, QFont::Normal, inner, kSystemOrange);
    m_recordError->setObjectName(QStringLiteral("recordError"));
    m_recordError->setWordWrap(true);
    m_recordError->hide();
    content->addWidget(m_recordError);

    QVBoxLayout* files = nullptr;
    QFrame* filesPanel = reportPanel(QStringLiteral("fileResults"), palette::controlBackground(), 6, inner, &files);
    files->addWidget(textLabel(uiText(QStringLiteral("cardkeep.report.file_results")), 12, QFont::Medium, filesPanel));
    // The model's parent is this view because QListView does not take ownership of the model set
    // on it.
    m_files = makeList(new CardkeepReportResultsModel(report.results, CardkeepReportResultsModel::Rows::all, this), filesPanel);
    files->addWidget(m_files);
    content->addWidget(filesPanel);

    QVBoxLayout* failed = nullptr;
    // Built even when nothing failed, so failedList() has a list to return; the panel is then
    // hidden as a whole, heading included.
    m_failedPanel = reportPanel(QStringLiteral("failedFiles"), withOpacity(Qt::red, 0.05), 4, inner, &failed);
    failed->addWidget(textLabel(uiText(QStringLiteral("cardkeep.report.failed_files")), 12, QFont::Medium, m_failedPanel, Qt::red));
    m_failed = makeList(new CardkeepReportResultsModel(report.results, CardkeepReportResultsModel::Rows::failed, this),
                        m_failedPanel);
    failed->addWidget(m_failed);
    content->addWidget(m_failedPanel);
    m_failedPanel->setVisible(report.failCount() >= 1);

    // What a cancel left out, by name.
    QVBoxLayout* notCopied = nullptr;
    m_notCopiedPanel = reportPanel(QStringLiteral("notCopiedFiles"), withOpacity(kSystemOrange, 0.08), 4, inner, &notCopied);
    notCopied->addWidget(textLabel(uiText(QStringLiteral("cardkeep.report.not_copied_files")), 12, QFont::Medium,
                                   m_notCopiedPanel, kSystemOrange));
    // Each left-out file becomes a copy result with a fixed reason as its error, so the model and
    // delegate of the other lists can show it too. Just the source, the destination path and the
    // error are set; the remaining fields keep their defaults.
    QList<CardkeepCopyResult> leftOut;
    for (const CardkeepLeftOutFile& file : report.notCopied) {
        CardkeepCopyResult row;
        row.sourceFile = file.sourceFile;
        row.destinationPath = file.path;
        row.error = uiText(QStringLiteral("cardkeep.report.not_copied_reason"));
        leftOut.append(row);
    }
    m_notCopied = makeList(new CardkeepReportResultsModel(leftOut, CardkeepReportResultsModel::Rows::failed, this),
                           m_notCopiedPanel);
    notCopied->addWidget(m_notCopied);
    content->addWidget(m_notCopiedPanel);
    // Goes by the rows built above, so an empty list leaves no bare heading on the page.
    m_notCopiedPanel->setVisible(!leftOut.isEmpty());
    // Takes up spare height at the end, so a short report stays at the top of the page.
    content->addStretch();
    // The inner widget is handed over once its layout is complete; the scroll area owns it from
    // here on.
    m_scroll->setWidget(inner);
    column->addWidget(m_scroll, 1);

    // From here on widgets go into the outer column and not into the scrolled content, so the
    // message and the buttons stay in sight however long the lists are.
    column->addWidget(dividerLine(this));
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(12, 6, 12, 8);
    bar->setSpacing(4);
    m_ejectMessage = textLabel({}, 11, QFont::Normal, this, palette::secondaryText());
    m_ejectMessage->setObjectName(QStringLiteral("ejectMessage"));
    m_ejectMessage->setWordWrap(true);
    m_ejectMessage->hide();
    bar->addWidget(m_ejectMessage);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_eject = reportBarButton(QStringLiteral("cardkeep.report.eject"), QStringLiteral("eject.fill"), this);
    m_openFinder = reportBarButton(QStringLiteral("cardkeep.report.open_finder"), QStringLiteral("folder"), this);
    m_openReport = reportBarButton(QStringLiteral("cardkeep.report.open_report"), QStringLiteral("doc.text"), this);
    m_done = smallButton(uiText(QStringLiteral("cardkeep.report.done")), this, true);
    QFont doneFont = m_done->font();
    doneFont.setPixelSize(12);
    doneFont.setWeight(QFont::Medium);
    m_done->setFont(doneFont);
    // Signals connected to signals: each click is passed on as the view's own signal, and nothing
    // in the view changes because of it.
    connect(m_eject, &QPushButton::clicked, this, &CardkeepReportView::onEject);
    connect(m_openFinder, &QPushButton::clicked, this, &CardkeepReportView::onOpenFinder);
    connect(m_openReport, &QPushButton::clicked, this, &CardkeepReportView::onOpenReport);
    connect(m_done, &QPushButton::clicked, this, &CardkeepReportView::onDone);
    buttons->addWidget(m_eject);
    buttons->addWidget(m_openFinder);
    buttons->addWidget(m_openReport);
    buttons->addStretch();
    buttons->addWidget(m_done);
    bar->addLayout(buttons);
    column->addLayout(bar);
}

// Sets up a display-only list: no selection, no focus and no scroll bars. The delegate belongs to
// the list, while the model stays with the parent its creator gave it. The height is worked out
// once from the row count, so 3 rows give 3 times kRowHeight; a model that gained rows later would
// need the height set again.
QListView* CardkeepReportView::makeList(CardkeepReportResultsModel* model, QWidget* parent) {
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(new CardkeepReportResultDelegate(list));
    // Lets the view measure one row and use that size for the rest, which matters with thousands
    // of files. It holds as long as the delegate gives the rows one common height.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the panel's own fill show through behind the rows.
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // As tall as its rows: the page scrolls, the list does not.
    list->setFixedHeight(model->rowCount() * CardkeepReportResultDelegate::kRowHeight);
    return list;
}

// Found by type among the summary's children, so the captions, values and divider there are passed
// over.
QList<ReportStatRow*> CardkeepReportView::statRows() const { return m_summary->findChildren<ReportStatRow*>(); }

// Asks isHidden() and not isVisible(), because isVisible() is also false while the window itself
// has not been shown yet.
bool CardkeepReportView::showsFailedPanel() const { return !m_failedPanel->isHidden(); }

bool CardkeepReportView::showsNotCopiedPanel() const { return !m_notCopiedPanel->isHidden(); }

QString CardkeepReportView::cancelNote() const { return m_cancelNote->isHidden() ? QString() : m_cancelNote->text(); }

QString CardkeepReportView::durationText() const { return m_duration->text(); }

QString CardkeepReportView::sizeText() const { return m_size->text(); }

// Without an error the label is hidden but keeps its old text. recordErrorText() therefore checks
// the hidden state first and does not report an error that has been cleared.
void CardkeepReportView::setRecordError(const std::optional<CardkeepRecordError>& error) {
    m_recordError->setVisible(error.has_value());
    if (error) m_recordError->setText(uiFormat(QStringLiteral("cardkeep.report.write_error %@"), {error->message()}));
}

QString CardkeepReportView::recordErrorText() const { return m_recordError->isHidden() ? QString() : m_recordError->text(); }

// An empty message clears the text as well as hiding the label, which is why ejectMessage() can
// return the text without looking at the hidden state.
void CardkeepReportView::setEjectMessage(const QString& message) {
    m_ejectMessage->setText(message);
    m_ejectMessage->setVisible(!message.isEmpty());
}

QString CardkeepReportView::ejectMessage() const { return m_ejectMessage->text(); }

}  // namespace kestrune
