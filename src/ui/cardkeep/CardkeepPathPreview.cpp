/*
 * Plans the card copy without running it and shows a few sample destinations as rows. examples()
 * does the planning and touches no widget, so refresh() can call it directly when the project has
 * no folder yet, or on a worker when it has one. Both ways end in showExamples(), which rebuilds
 * the rows and emits answered(). m_generation ties a worker's answer to the request that started
 * it, and m_basePathsToRead tells whether the base folders must be resolved again or m_basePaths
 * can be reused.
 */
#include "ui/cardkeep/CardkeepPathPreview.h"

#include "cardkeep/CardkeepCopyDecision.h"
#include "platform/FileSystemType.h"
#include "projects/PathResolver.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QFileInfo>

#include <algorithm>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QShowEvent>
#include <QtConcurrent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Where the preview plans a project that has no folder yet; the lines never show it.
const QString kStandInProject = QStringLiteral("/project");

// The first file assigned to `bin`.
const CardkeepSourceFile* firstInBin(const QList<CardkeepSourceFile>& files, const QMap<QUuid, QString>& assignments,
                                     const QString& bin) {
    // The list order decides the sample, and a file without an entry in `assignments` matches no
    // bin. The result points into `files`, so that list must outlive it.
    for (const CardkeepSourceFile& file : files)
        if (const auto entry = assignments.constFind(file.id); entry != assignments.cend() && *entry == bin) return &file;
    return nullptr;
}

}  // namespace

// Plans the whole card first, then looks up which files are already in the project, and only then
// picks the lines: videos, audio, photos, one empty folder. With video bins A, B and C all in use,
// one unassigned video, some audio, no photos and an empty folder, that makes five lines: A, B,
// the unassigned video, the audio file and the folder.
CardkeepPathPreview::Examples CardkeepPathPreview::examples(const Inputs& inputs,
                                                            const CardkeepStructureBuilder::BasePaths& basePaths,
                                                            const std::optional<QString>& projectPath) {
    const CardkeepCardConfig& card = inputs.cardConfig;
    const QString project = projectPath.value_or(kStandInProject);
    const CardkeepStructureBuilder& builder = CardkeepStructureBuilder::shared();
    CardkeepStructureBuilder::Plan plan =
        builder.buildStructure(project, inputs.scanResult, inputs.projectConfig, card, basePaths);
    Examples examples;
    QHash<QUuid, QString> inPlace;  // a card file's bytes already in the project, and where
    // Without a folder on disk there is nothing to compare the card with, so `inPlace` stays empty
    // and filesInProject stays 0.
    if (projectPath && QFileInfo(*projectPath).isDir()) {
        // Named as the copy will name them, with duplicates skipped as the wizard starts out.
        builder.detectDuplicates(plan.mappings, project, basePaths.materialFolders());
        const QList<CardkeepCopyDecision> decisions = CardkeepCopyDecider::decideRun(plan.mappings, true);
        // decisions[i] belongs to plan.mappings[i]. The result is keyed by the file's id because
        // the lines below start from scan records, not from mappings.
        for (qsizetype i = 0; i < decisions.size(); ++i)
            if (decisions[i].isInProject()) inPlace.insert(plan.mappings[i].source.id, decisions[i].path);
        // Counts over the whole card, not just the samples: 50 files in place give 50 even if
        // three lines are shown.
        examples.filesInProject = inPlace.size();
    }
    QHash<QUuid, const CardkeepFileMapping*> planned;
    // These pointers lead into plan.mappings, so that list must not change from here on.
    for (const CardkeepFileMapping& mapping : plan.mappings) planned.insert(mapping.source.id, &mapping);
    // Named as the queue names where downloads go, with the file system's separator.
    ProjectInfo named;
    named.name = inputs.projectConfig.projectName;
    named.projectPath = project;
    const auto inProject = [&](const QString& path) {
        return PathResolver::placeNames(named, project, path).join(QLatin1Char('/'));
    };

    QStringList& lines = examples.lines;
    const auto addLine = [&](const CardkeepSourceFile& file) {
        // value() gives nullptr for a file the plan does not hold. Such a file, like one with a
        // planError, adds no line.
        const CardkeepFileMapping* mapping = planned.value(file.id);
        if (!mapping || mapping->planError) return;
        // A file the copy skips as already there shows where it is, not a path it will never take.
        if (const auto there = inPlace.constFind(file.id); there != inPlace.cend()) {
            // Taken before the append, so it is the place the new line is about to get: with two
            // lines present, 2 is recorded and the path becomes lines[2].
            examples.linesInProject.append(lines.size());
            lines << inProject(*there);
            return;
        }
        lines << inProject(mapping->destinationPath);
    };
    // A bin without files gets no line: no file, and no folder, goes there.
    const auto addBinLines = [&](const QList<CardkeepSourceFile>& files, const QStringList& bins) {
        int shown = 0;
        // Bins without files use up none of the kBinsShown places: with A empty and B and C in
        // use, B and C are the ones sampled.
        for (const QString& bin : bins) {
            if (shown == kBinsShown) break;
            if (const CardkeepSourceFile* sample = firstInBin(files, card.fileSubfolderMap, bin)) {
                addLine(*sample);
                ++shown;
            }
        }
    };

    const QList<CardkeepSourceFile> videos = inputs.scanResult.videoFiles();
    const QStringList videoBins = card.effectiveVideoBinNames();
    // Without bin names the first video stands for all of them.
    if (!videos.isEmpty() && videoBins.isEmpty()) addLine(videos.first());
    if (!videos.isEmpty() && !videoBins.isEmpty()) {
        addBinLines(videos, videoBins);
        // One more sample for videos outside the bins. A video counts as such when it has no
        // entry, or when its entry names a bin that is not in videoBins.
        for (const CardkeepSourceFile& file : videos) {
            const auto entry = card.fileSubfolderMap.constFind(file.id);
            if (entry == card.fileSubfolderMap.cend() || !videoBins.contains(*entry)) {
                addLine(file);
                break;
            }
        }
    }
    if (const QList<CardkeepSourceFile> audios = inputs.scanResult.audioFiles(); !audios.isEmpty()) addLine(audios.first());
    const QList<CardkeepSourceFile> photos = inputs.scanResult.photoFiles();
    const QStringList photoBins = card.effectivePhotoBinNames();
    if (!photos.isEmpty() && photoBins.isEmpty()) addLine(photos.first());
    if (!photos.isEmpty() && !photoBins.isEmpty()) addBinLines(photos, photoBins);
    // The trailing slash is what showExamples() tests to tell a folder from a file.
    if (!plan.emptyFolders.isEmpty()) lines << inProject(plan.emptyFolders.first()) + QLatin1Char('/');
    return examples;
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
    // A plain QWidget subclass paints no style sheet background without this attribute. The
    // selector below matches the object name, so the two must stay the same, and child widgets do
    // not take on the background.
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
    // Comes last because it sets the icon and runs the first refresh(), which needs m_disclosure,
    // m_content and m_rows.
    setExpanded(true);
}

void CardkeepPathPreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored,
    // and do not count as a new appearance.
    if (event->spontaneous()) return;
    // Once per appearance: the project folder may have changed while the step was away.
    lookUpBasePaths();
    // Must follow lookUpBasePaths(), since refresh() hands the flag to the worker as it stands at
    // that moment.
    refresh();
}

void CardkeepPathPreview::lookUpBasePaths() {
    // An existing project's folders are read on the worker that decides the lines; a project with
    // no folder yet has the preset's.
    m_basePathsToRead = true;
}

// Refreshes when collapsing too, so lines() and the counts stay current while the rows are hidden.
void CardkeepPathPreview::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_disclosure->setIcon(QIcon(tintedSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                                             palette::secondaryText())));
    m_content->setVisible(expanded);
    refresh();
}

void CardkeepPathPreview::refresh() {
    // Raised before either branch, so an answer given at once also outdates a worker still
    // running. If request 7 is on a worker when request 8 starts, 7 no longer equals m_generation
    // and its answer is dropped.
    const quint64 generation = ++m_generation;
    if (!m_projectPath || !QFileInfo(*m_projectPath).isDir()) {
        // Cleared here because an outdated worker returns before it would clear the flag.
        m_deciding = false;
        if (m_basePathsToRead) {
            // No folder yet, so nothing of it to read: the preset's folders, on the disk it will lie on.
            m_basePaths = CardkeepStructureBuilder::shared().resolveBasePathsFromPreset(m_preset, m_customTemplate);
            if (m_projectPath) m_basePaths.fileSystem = FileSystemType::of(*m_projectPath);
        }
        m_basePathsToRead = false;
        showExamples(examples(m_inputs, m_basePaths, m_projectPath));
        return;
    }
    // The lines shown stay until the answer for these inputs is back: no flicker while typing.
    m_deciding = true;
    using Answer = std::pair<CardkeepStructureBuilder::BasePaths, Examples>;
    auto* watcher = new QFutureWatcher<Answer>(this);
    // Connected before setFuture(), so a task that ends quickly cannot finish unnoticed. The
    // watcher is a child of the panel, so once the panel is gone no answer reaches it.
    connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation) return;
        m_deciding = false;
        m_basePaths = watcher->result().first;
        // Cleared only when an answer is accepted. If a newer refresh() overtakes the one that was
        // to read the folders, the flag is still set and the newer one reads them.
        m_basePathsToRead = false;
        showExamples(watcher->result().second);
    });
    // The records are captured as copies, since m_inputs only refers to the wizard's own, which
    // may be edited on the main thread meanwhile. The Inputs built inside refer to these copies,
    // which live as long as the call.
    watcher->setFuture(QtConcurrent::run([project = m_inputs.projectConfig, card = m_inputs.cardConfig,
                                          scan = m_inputs.scanResult, basePaths = m_basePaths, path = m_projectPath,
                                          read = m_basePathsToRead, preset = m_preset, custom = m_customTemplate] {
        const auto paths = read ? CardkeepStructureBuilder::shared().resolveBasePaths(preset, custom, path) : basePaths;
        return Answer{paths, examples({project, card, scan}, paths, path)};
    }));
}

void CardkeepPathPreview::showExamples(const Examples& examples) {
    m_lines = examples.lines;
    m_linesInProject = examples.linesInProject;
    m_filesInProject = examples.filesInProject;
    // Deleting a layout item does not delete its widget, and the labels belong to m_content, so
    // each row's widgets are deleted one by one before the row itself. The "no preview" label sits
    // in the column directly and goes through the item->widget() branch.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QLayout* row = item->layout())
            while (QLayoutItem* part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        delete item->widget();
        delete item;
    }
    if (m_lines.isEmpty())
        m_rows->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.no_preview")), 11, QFont::Normal, m_content,
                                    palette::secondaryText()));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines[i];
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        const bool folder = line.endsWith(QLatin1Char('/'));
        row->addWidget(symbolLabel(folder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"), 10, m_content,
                                   folder ? palette::accent() : palette::secondaryText()));
        auto* text = new ElidedLabel(Qt::ElideMiddle, m_content);
        text->setFont(mono);
        text->setFullText(line);
        row->addWidget(text, 1);
        if (m_linesInProject.contains(i))
            row->addWidget(textLabel(uiText(QStringLiteral("cardkeep.cardconfig.path_preview.in_project")), 11,
                                     QFont::Normal, m_content, palette::secondaryText()));
        m_rows->addLayout(row);
    }
    // Rows made while the panel is on screen show at once, not after the next turn of the event loop.
    for (QWidget* part : m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) part->show();
    // When the project has no folder, this is emitted before refresh() returns, and so also inside
    // the constructor, where nobody can be connected yet.
    emit answered();
}

}  // namespace kestrune
