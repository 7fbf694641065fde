#include "ui/cardkeep/CardkeepPathPreview.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QDateTime>
#include <QShowEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrune {

namespace {

const QSet<QString>& previewRawExtensions() {
    static const QSet<QString> extensions{"cr3", "cr2", "arw", "nef", "raf", "dng"};
    return extensions;
}

// A path and a piece of it, which always comes after a "/".
struct PreviewPath {
    QString text;
    PreviewPath operator/(const QString& piece) const {
        return {piece.startsWith(QLatin1Char('/')) ? text + piece : text + QLatin1Char('/') + piece};
    }
};

QString folderDateText(TimeStamp date) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date * 1000.0))).toString(QStringLiteral("ddMMyyyy"));
}

// The first file assigned to `bin`, else the first file.
const CardkeepSourceFile& sampleFileFor(const QList<CardkeepSourceFile>& files, const QMap<QUuid, QString>& assignments,
                                    const QString& bin) {
    for (const CardkeepSourceFile& file : files)
        if (assignments.value(file.id) == bin && assignments.contains(file.id)) return file;
    return files.first();
}

}  // namespace

QStringList CardkeepPathPreview::examplePaths(const Inputs& inputs, const CardkeepStructureBuilder::BasePaths& basePaths,
                                              const QDate& today) {
    const CardkeepProjectConfig& project = inputs.projectConfig;
    const CardkeepCardConfig& card = inputs.cardConfig;
    const bool multiDay = project.isMultiDayShoot;

    QString dayLabel;
    if (multiDay || card.useDateSubfolder) {
        if (!card.shootDays.isEmpty() && card.shootDays.first().date) {
            const QString date = folderDateText(*card.shootDays.first().date);
            dayLabel = multiDay ? uiFormat(QStringLiteral("cardkeep.cardconfig.day %lld"), {QStringLiteral("1")}) +
                                      QLatin1Char('_') + date
                                : date;
        } else {
            dayLabel = today.toString(QStringLiteral("ddMMyyyy"));
        }
    }
    using P = PreviewPath;
    const auto withDay = [&](const P& base) { return dayLabel.isEmpty() ? base : base / dayLabel; };

    const QList<CardkeepSourceFile> videos = inputs.scanResult.videoFiles();
    const QList<CardkeepSourceFile> audios = inputs.scanResult.audioFiles();
    const QList<CardkeepSourceFile> photos = inputs.scanResult.photoFiles();
    const bool split = basePaths.photosInFootage && !videos.isEmpty() && !photos.isEmpty();
    const P videoBase{split ? basePaths.footagePath + QStringLiteral("/Video") : basePaths.footagePath};
    const P photoBase{split ? basePaths.footagePath + QStringLiteral("/Photo") : basePaths.photoPath};
    const P audioBase{basePaths.audioPath};

    QList<P> lines;
    if (!videos.isEmpty()) {
        const QStringList bins = card.effectiveVideoBinNames();
        if (bins.isEmpty()) {
            P line = withDay(videoBase);
            for (const QString& subfolder : card.effectiveVideoSubfolders()) line = line / subfolder;
            lines << line / videos.first().fileName;
        } else {
            for (const QString& bin : bins.mid(0, kBinsShown))
                lines << withDay(videoBase) / bin / sampleFileFor(videos, card.fileSubfolderMap, bin).fileName;
            for (const CardkeepSourceFile& file : videos) {
                const auto entry = card.fileSubfolderMap.constFind(file.id);
                if (entry == card.fileSubfolderMap.constEnd() || !bins.contains(*entry)) {
                    lines << withDay(videoBase) / file.fileName;
                    break;
                }
            }
        }
    }
    const bool audioDays = multiDay && project.linkAudioToDayStructure;
    const P audioDayBase = audioDays ? audioBase / dayLabel : audioBase;
    if (!audios.isEmpty()) {
        if (project.audioPersons.isEmpty()) lines << audioBase / audios.first().fileName;
        else lines << audioDayBase / project.audioPersons.first() / audios.first().fileName;
    }
    if (!photos.isEmpty()) {
        const auto rawOrJpeg = [&](const CardkeepSourceFile& file) {
            return previewRawExtensions().contains(file.fileExtension.toLower()) ? QStringLiteral("RAW") : QStringLiteral("JPEG");
        };
        // Photos take the day folder from the multi-day choice alone.
        const P base = multiDay ? photoBase / dayLabel : photoBase;
        const QStringList bins = card.effectivePhotoBinNames();
        if (bins.isEmpty()) {
            P line = base;
            for (const QString& subfolder : card.effectivePhotoSubfolders()) line = line / subfolder;
            if (project.splitRawJpeg) line = line / rawOrJpeg(photos.first());
            lines << line / photos.first().fileName;
        } else {
            for (const QString& bin : bins.mid(0, kBinsShown)) {
                const CardkeepSourceFile& sample = sampleFileFor(photos, card.fileSubfolderMap, bin);
                P line = base / bin;
                if (project.splitRawJpeg) line = line / rawOrJpeg(sample);
                lines << line / sample.fileName;
            }
        }
    }
    if (project.hasWildtrack && !audios.isEmpty()) lines << audioDayBase / QStringLiteral("/Wildtrack/");
    QStringList out;
    for (const P& line : std::as_const(lines)) out << (P{project.projectName} / line.text).text;
    return out;
}

CardkeepPathPreview::CardkeepPathPreview(const Inputs& inputs, FolderStructurePreset preset,
                                         std::optional<CustomFolderTemplate> customTemplate,
                                         std::optional<QString> projectPath, QWidget* parent)
    : QWidget(parent),
      m_inputs(inputs),
      m_preset(preset),
      m_customTemplate(std::move(customTemplate)),
      m_projectPath(std::move(projectPath)),
      m_disclosure(new QToolButton(this)),
      m_content(new QWidget(this)) {
    setObjectName(QStringLiteral("CardkeepPathPreview"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CardkeepPathPreview { background: %1; border-radius: 8px; }")
                      .arg(palette::controlBackground().name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    m_disclosure->setObjectName(QStringLiteral("pathPreviewDisclosure"));
    m_disclosure->setAutoRaise(true);
    m_disclosure->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_disclosure->setIconSize(QSize(10, 10));
    header->addWidget(m_disclosure);
    header->addWidget(symbolLabel(QStringLiteral("eye"), 11, this, palette::accent()));
    header->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.path_preview")), 12, QFont::Medium, this));
    header->addStretch(1);
    column->addLayout(header);
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(0, 4, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(m_content);
    connect(m_disclosure, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    lookUpBasePaths();
    setExpanded(true);
}

void CardkeepPathPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // Once per appearance: the project folder may have changed while the step was away.
    lookUpBasePaths();
    refresh();
}

void CardkeepPathPreview::lookUpBasePaths() {
    m_basePaths = CardkeepStructureBuilder::shared().resolveBasePaths(m_preset, m_customTemplate, m_projectPath);
}

void CardkeepPathPreview::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_disclosure->setIcon(QIcon(tintedSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                                             palette::secondaryText())));
    m_content->setVisible(expanded);
    refresh();
}

void CardkeepPathPreview::refresh() {
    m_lines = examplePaths(m_inputs, m_basePaths, QDate::currentDate());
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* row = item->layout())
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        delete item->widget();
        delete item;
    }
    if (m_lines.isEmpty()) {
        m_rows->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.no_preview")), 11, QFont::Normal, m_content,
                                    palette::secondaryText()));
        return;
    }
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    for (const QString& line : std::as_const(m_lines)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        const bool folder = line.endsWith(QLatin1Char('/'));
        row->addWidget(symbolLabel(folder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"), 10, m_content,
                                   folder ? palette::accent() : palette::secondaryText()));
        auto* text = new ElidedLabel(Qt::ElideMiddle, m_content);
        text->setFont(mono);
        text->setFullText(line);
        row->addWidget(text, 1);
        m_rows->addLayout(row);
    }
}

}  // namespace kestrune
