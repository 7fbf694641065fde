/*
 * Builds the card step and keeps its parts in agreement while the user edits one shared card
 * configuration. The day section and the bin editors write straight into that configuration and
 * then pass through edited, which brings the editors and the path preview up to date and announces
 * the change. Separately, showing the step starts a footage scan on a worker thread. Its answer
 * and the path preview's count meet in showFootage, in either order, and together fill the box
 * about existing footage.
 */
#include "ui/cardkeep/CardkeepCardConfigView.h"

#include "ui/cardkeep/CardkeepBrandBadge.h"
#include "ui/cardkeep/CardkeepPathPreview.h"
#include "ui/cardkeep/CardkeepStepFrame.h"
#include "ui/cardkeep/SectionHeader.h"
#include "ui/common/Labels.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

namespace kestrune {

namespace {


// The stamp counts seconds since the epoch, and the result is the day in local time. Rounding down
// keeps a fraction of a millisecond from moving a stamp before 1970 forward: -0.0005 s becomes -1
// ms, still the earlier day in UTC, where plain truncation would give 0.
QDate shootDateOf(TimeStamp date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date * 1000.0))).date();
}

// Stores a day as its first moment in local time, which shootDateOf turns back into the same day.
TimeStamp shootTimeStampOf(const QDate& date) { return double(date.startOfDay().toSecsSinceEpoch()); }

QVBoxLayout* cardStepColumn(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

}  // namespace

// Empty services are replaced before any widget is built, because the date pickers already call
// today during construction. The widgets are created once, from the configuration as it stands
// now.
CardkeepCardConfigView::CardkeepCardConfigView(CardkeepCardConfig& cardConfig, const CardkeepProjectConfig& projectConfig,
                                               const CardkeepScanResult& scanResult, FolderStructurePreset preset,
                                               std::optional<CustomFolderTemplate> customTemplate,
                                               std::optional<QString> projectPath, std::function<void()> onPreview,
                                               std::function<void()> onBack, Services services, QWidget* parent)
    : QWidget(parent),
      m_cardConfig(cardConfig),
      m_projectConfig(projectConfig),
      m_scanResult(scanResult),
      m_projectPath(projectPath),
      m_onPreview(std::move(onPreview)),
      m_onBack(std::move(onBack)),
      m_services(std::move(services)) {
    setObjectName(QStringLiteral("CardkeepCardConfigView"));
    // The default scanner takes its own copy of the template, as customTemplate is moved into the
    // path preview further down.
    if (!m_services.footageScanner)
        m_services.footageScanner = [settings = DeployConfig{preset, customTemplate}](const std::optional<QString>& path) {
            return CardkeepFootageScan::run(path, settings);
        };
    if (!m_services.today) m_services.today = [] { return QDate::currentDate(); };
    auto* outer = cardStepColumn(this, 0);
    auto* frame = new CardkeepStepFrame(uiText(QStringLiteral("cardkeep.cardconfig.title")),
                                        uiText(QStringLiteral("cardkeep.cardconfig.preview")), 16, 16, 16, this);
    outer->addWidget(frame);
    QWidget* content = frame->content();
    QVBoxLayout* column = frame->column();
    column->addWidget(m_banner = buildBanner(content));
    column->addWidget(m_footageBox = buildFootageBox(content));
    column->addWidget(buildDaySection(content));
    // The null argument makes the editor use the shared Quick Look coordinator. A bin edit does
    // not touch the dates, so edited only has to refresh the editors and not regroup their files.
    const auto addEditor = [&](CardkeepFileCategory category, const QList<CardkeepSourceFile>& files) {
        auto* editor = new CardkeepCategoryBinEditor(category, m_cardConfig, m_services.thumbnails, nullptr, content);
        editor->setAnimationMs(m_services.animationMs.value_or(Transitions::kDurationMs));
        editor->setInputs(editorInputs(files));
        connect(editor, &CardkeepCategoryBinEditor::cardConfigChanged, this, [this] { edited(false); });
        column->addWidget(editor);
        return editor;
    };
    // A kind of file the card lacks gets no editor and its pointer stays null, which is why the
    // loops over both editors test each one.
    if (const auto videos = m_scanResult.videoFiles(); !videos.isEmpty())
        m_videoEditor = addEditor(CardkeepFileCategory::video, videos);
    if (const auto photos = m_scanResult.photoFiles(); !photos.isEmpty())
        m_photoEditor = addEditor(CardkeepFileCategory::photo, photos);
    m_pathPreview = new CardkeepPathPreview({m_projectConfig, m_cardConfig, m_scanResult}, preset, std::move(customTemplate),
                                            projectPath, content);
    column->addWidget(m_pathPreview);
    column->addStretch(1);
    connect(m_pathPreview, &CardkeepPathPreview::answered, this, &CardkeepCardConfigView::showFootage);
    m_preview = frame->button();
    connect(frame, &CardkeepStepFrame::backClicked, this, [this] {
        if (m_onBack) m_onBack();
    });
    connect(m_preview, &QPushButton::clicked, this, [this] {
        if (m_onPreview) m_onPreview();
    });
}

CardkeepCardConfigView::~CardkeepCardConfigView() = default;

void CardkeepCardConfigView::setDestinationFileSystem(FileSystemKind kind) {
    for (CardkeepCategoryBinEditor* editor : {m_videoEditor, m_photoEditor})
        if (editor) editor->setDestinationFileSystem(kind);
}

// The values are matched to Inputs by position, so the multi-day flag has to stay ahead of the
// timestamp flag.
CardkeepCategoryBinEditor::Inputs CardkeepCardConfigView::editorInputs(const QList<CardkeepSourceFile>& files) const {
    return {files, m_cardConfig.shootDays, m_projectConfig.isMultiDayShoot, m_projectConfig.useTimestampAssignment};
}

// Brand and date are each left out when the scan found none; with neither, an empty strip remains.
// The style rule names the frame itself, because a bare declaration would also apply to the labels
// inside.
QWidget* CardkeepCardConfigView::buildBanner(QWidget* parent) {
    auto* banner = new QFrame(parent);
    banner->setObjectName(QStringLiteral("detectedInfoBanner"));
    banner->setStyleSheet(QStringLiteral("#detectedInfoBanner { background: %1; border-radius: 8px; }")
                              .arg(palette::controlBackground().name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    if (const auto look = CardkeepBrandBadge::look(m_scanResult.detectedBrand)) {
        auto* item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(symbolLabel(look->symbol, 11, banner, palette::accent()));
        item->addWidget(textLabel(look->name, 11, QFont::Medium, banner, palette::accent()));
        row->addLayout(item);
    }
    if (m_scanResult.earliestDate) {
        auto* item = new QHBoxLayout;
        item->setSpacing(4);
        item->addWidget(symbolLabel(QStringLiteral("calendar"), 11, banner, palette::secondaryText()));
        const QString date = shootDateOf(*m_scanResult.earliestDate).toString(QStringLiteral("dd-MM-yyyy"));
        item->addWidget(textLabel(uiFormat(QStringLiteral("cardkeep.cardconfig.material_from %@"), {date}), 11,
                                  QFont::Normal, banner, palette::secondaryText()));
        row->addLayout(item);
    }
    row->addStretch(1);
    return banner;
}

QFrame* CardkeepCardConfigView::buildFootageBox(QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("existingFootageBox"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(symbolLabel(QStringLiteral("info.circle.fill"), 14, box, kSystemBlue), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.existing_footage_title")), 12, QFont::Medium, box));
    m_footageDetail = textLabel(QString(), 11, QFont::Normal, box, palette::secondaryText());
    texts->addWidget(m_footageDetail);
    top->addLayout(texts, 1);
    column->addLayout(top);
    m_duplicateRow = new QWidget(box);
    auto* duplicates = new QHBoxLayout(m_duplicateRow);
    duplicates->setContentsMargins(28, 0, 0, 0);
    duplicates->setSpacing(6);
    duplicates->addWidget(symbolLabel(QStringLiteral("doc.on.doc.fill"), 11, m_duplicateRow, kSystemOrange));
    m_duplicates = textLabel(QString(), 11, QFont::Medium, m_duplicateRow, kSystemOrange);
    duplicates->addWidget(m_duplicates);
    duplicates->addStretch(1);
    column->addWidget(m_duplicateRow);
    // showFootage fills the empty labels and decides whether the box is seen, so nothing shows
    // before it runs.
    box->hide();
    return box;
}

// Binds one calendar field to the shoot day at this index. Writing goes through the index and not
// a stored reference, so the field keeps addressing the current entry even when the list's storage
// moves.
QDateEdit* CardkeepCardConfigView::datePicker(QWidget* parent, int day) {
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    picker->setMinimumDate(QDate(100, 1, 1));
    // An undated day shows today and stores nothing until a date is picked.
    const std::optional<TimeStamp>& date = m_cardConfig.shootDays[day].date;
    // The date is set before the signal is connected, so showing it does not count as an edit.
    picker->setDate(date ? shootDateOf(*date) : m_services.today());
    connect(picker, &QDateEdit::dateChanged, this, [this, day](const QDate& chosen) {
        // The list may have become shorter since the field was built, and then the index would run
        // past its end.
        if (day >= m_cardConfig.shootDays.size()) return;
        // Only the day is kept: a stamp detected at 15:30 is replaced by the first moment of the
        // picked date.
        m_cardConfig.shootDays[day].date = shootTimeStampOf(chosen);
        edited(true);
    });
    m_datePickers.append(picker);
    return picker;
}

// A multi-day shoot gets one picker for each shoot day; a single-day shoot uses the first entry
// alone and adds the date subfolder choice. With no shoot days only the heading appears.
QWidget* CardkeepCardConfigView::buildDaySection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = cardStepColumn(section, 8);
    const bool multiDay = m_projectConfig.isMultiDayShoot;
    column->addWidget(new SectionHeader(uiText(multiDay ? QStringLiteral("cardkeep.cardconfig.days")
                                                        : QStringLiteral("cardkeep.cardconfig.date")),
                                        QStringLiteral("calendar"), std::nullopt, std::nullopt, section),
                      0, Qt::AlignLeft);
    if (multiDay) {
        for (int day = 0; day < m_cardConfig.shootDays.size(); ++day) {
            auto* row = new QHBoxLayout;
            QLabel* label = textLabel(uiFormat(QStringLiteral("cardkeep.cardconfig.day %lld"), {QString::number(day + 1)}),
                                      12, QFont::Normal, section);
            m_dayLabels.append(label);
            row->addWidget(label);
            row->addStretch(1);
            row->addWidget(datePicker(section, day));
            column->addLayout(row);
        }
    } else if (!m_cardConfig.shootDays.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.detected_date")), 12, QFont::Normal, section,
                                 palette::secondaryText()));
        row->addStretch(1);
        row->addWidget(datePicker(section, 0));
        column->addLayout(row);
        m_dateSubfolder = new QCheckBox(uiText(QStringLiteral("cardkeep.cardconfig.use_date_subfolder")), section);
        QFont font = m_dateSubfolder->font();
        font.setPixelSize(12);
        m_dateSubfolder->setFont(font);
        m_dateSubfolder->setChecked(m_cardConfig.useDateSubfolder);
        connect(m_dateSubfolder, &QCheckBox::toggled, this, [this](bool on) {
            m_cardConfig.useDateSubfolder = on;
            edited(false);
        });
        column->addWidget(m_dateSubfolder);
    }
    return section;
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored, and do not count as a new appearance of the step.
void CardkeepCardConfigView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) startFootageScan();
}

// The worker gets copies of the scanner and the path and does not touch the step; the answer comes
// back through the watcher's finished signal on this object's thread.
void CardkeepCardConfigView::startFootageScan() {
    // Each appearance starts afresh; an answer of an earlier one is dropped, and the watcher goes
    // with the step, so nothing arrives after it is gone.
    const int sequence = ++m_scanSequence;
    m_scanning = true;
    auto* watcher = new QFutureWatcher<CardkeepFootageScan>(this);
    // Connected before setFuture, so a scan that ends at once cannot finish unnoticed.
    connect(watcher, &QFutureWatcher<CardkeepFootageScan>::finished, this, [this, watcher, sequence] {
        watcher->deleteLater();
        // If the step appears twice, the first scan carries 1 and the second 2. When the first one
        // finishes, the counter is already at 2, so its result is dropped and m_scanning stays
        // true until the second is done.
        if (sequence != m_scanSequence) return;
        m_scanning = false;
        m_footage = watcher->result();
        showFootage();
        emit footageScanFinished();
    });
    watcher->setFuture(QtConcurrent::run([scanner = m_services.footageScanner, path = m_projectPath] { return scanner(path); }));
}

// Visibility follows the folder scan alone, while the colour and the duplicate line follow the
// preview's count. With 0 files in the project the box is blue and the line hidden; with 3 it
// turns orange and the line gives the number.
void CardkeepCardConfigView::showFootage() {
    const qsizetype inProject = m_pathPreview->filesInProject();
    const bool duplicates = inProject > 0;
    m_footageBox->setStyleSheet(QStringLiteral("#existingFootageBox { background: %1; border-radius: 8px; }")
                                    .arg(withOpacity(duplicates ? kSystemOrange : kSystemBlue, 0.1).name(QColor::HexArgb)));
    m_footageDetail->setText(uiPlural(QStringLiteral("cardkeep.cardconfig.existing_footage_detail"),
                                      m_footage.fileCount, {m_footage.folderName}));
    m_duplicates->setText(uiPlural(QStringLiteral("cardkeep.cardconfig.duplicates_found"), inProject));
    m_duplicateRow->setVisible(duplicates);
    m_footageBox->setVisible(m_footage.found);
}

// The caller says whether dates changed, as only those need the files sorted into days again.
// Neither setInputs nor refresh on an editor emits cardConfigChanged, so updating the editors from
// their own signal does not loop.
void CardkeepCardConfigView::edited(bool daysChanged) {
    // Each editor sees the other's changes to the shared map, and new dates regroup their files.
    for (CardkeepCategoryBinEditor* editor : {m_videoEditor, m_photoEditor}) {
        if (!editor) continue;
        if (daysChanged) editor->setInputs(editorInputs(editor->inputs().files));
        else editor->refresh();
    }
    m_pathPreview->refresh();
    emit cardConfigChanged();
}

}  // namespace kestrune
