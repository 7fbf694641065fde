/*
 * Shows the choice of folder layout and keeps the page in step with OnboardingState. The
 * constructor builds every widget once, including those for scanning, analysis, mapping and
 * errors, and refresh() then shows, hides and fills them on each changed signal. Clicks travel the
 * other way: cards and buttons only call the state and never touch the widgets themselves. The
 * example rows are the exception to building once, as showExample() replaces them when another
 * preset is to be shown. Mapping rows are tied to mappingFields() by position, and cards to their
 * preset by object name.
 */
#include "ui/onboarding/WorkflowStepView.h"

#include "projects/ExampleLayout.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/FolderTreeList.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/SelectableCard.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

constexpr int kColumnWidth = 400;
constexpr int kTreeHeight = 150;

// The size is in pixels, not points, to match the pixel sizes given to the labels around it.
QFont monospaced(int size, QFont::Weight weight = QFont::Normal) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

// Spinner and text share one parent widget, so refresh() can show or hide the whole row with a
// single call. The parent owns it.
QWidget* progressRow(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(8);
    line->addWidget(new Spinner(12, row));
    line->addWidget(textLabel(text, 12, QFont::Normal, row, palette::secondaryText()));
    line->addStretch(1);
    return row;
}

// A box on the text background, as the preview and the mapping sit in.
void makeTextBox(QWidget* box) {
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name, which keeps the background off the child widgets. The
    // name must therefore be set before this call. The colour is read from the palette once, here.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 4px; }")
                           .arg(box->objectName(), QApplication::palette().color(QPalette::Base).name()));
    // The margins go on the layout the box has at this moment, so the layout must be installed
    // first.
    if (box->layout()) box->layout()->setContentsMargins(8, 8, 8, 8);
}

}  // namespace

// Collects the asset types under each folder path in a map, puts the paths in tree order, then
// turns each path into a name and a depth. A landing in "Media/Audio" gives an item "Media" with
// indent 1 and, right after it, "Audio" with indent 2, even if the layout lists neither folder
// itself.
QList<WorkflowStepView::PreviewItem> WorkflowStepView::exampleFor(FolderStructurePreset preset) {
    // The folders a new project gets, and every folder a landing names with the folders above it.
    QMap<QString, QStringList> typesByFolder;
    // The empty path stands for the project folder, so that item exists even when nothing lands in
    // it. A landing with an empty folder is added to this entry too.
    typesByFolder.insert(QString(), {});
    const ExampleLayout::Example example = ExampleLayout::newProject({preset, std::nullopt});
    for (const QString& folder : example.folders) typesByFolder.insert(folder, {});
    const QList<ExampleLayout::Landing>& landings = example.landings;
    for (const ExampleLayout::Landing& landing : landings) {
        // Empty parts are dropped and the path is joined again below, so "Media//Audio/" and
        // "Media/Audio" end up under the same key.
        const QStringList parts = landing.folder.split(u'/', Qt::SkipEmptyParts);
        for (qsizetype depth = 1; depth <= parts.size(); ++depth) {
            const QString folder = parts.first(depth).join(u'/');
            // Inserting over an existing key would replace its list and lose the types already
            // collected for that folder.
            if (!typesByFolder.contains(folder)) typesByFolder.insert(folder, {});
        }
        typesByFolder[parts.join(u'/')].append(displayName(landing.type));
    }
    // One folder for everything (the flat layout): said in a word rather than listed.
    for (auto it = typesByFolder.begin(); it != typesByFolder.end(); ++it)
        if (landings.size() > 1 && it.value().size() == landings.size()) it.value() = {uiText("onboarding.folder.all_downloads")};
    // A tree's order: a folder right before what lies in it.
    QStringList folders = typesByFolder.keys();
    // Paths are compared part by part, not as plain strings. With "A", "A-b" and "A/x", a string
    // sort puts "A-b" between "A" and its child, because '-' comes before '/'. Comparing parts
    // gives "A", "A/x", "A-b". The empty path sorts first, which makes the project folder the
    // first item.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.split(u'/') < b.split(u'/');
    });
    QList<PreviewItem> items;
    for (const QString& folder : folders) {
        // The depth is the number of slashes plus one: "A" is 1 and "A/x" is 2. Only the project
        // folder has 0, which showExample() uses to recognise it.
        const int depth = folder.isEmpty() ? 0 : int(folder.count(u'/')) + 1;
        const QString name = folder.isEmpty() ? QLatin1String(ExampleLayout::kProjectName) : folder.section(u'/', -1);
        items.append({name, depth, typesByFolder.value(folder)});
    }
    return items;
}

WorkflowStepView::WorkflowStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("WorkflowStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::workflow));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("folder.badge.gearshape"), palette::brandSkyBlue(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.folder.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.folder.subtitle"), 14, this)));

    auto* body = new QWidget(this);
    body->setFixedWidth(kColumnWidth);
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);
    // The order of these calls is the order on screen, since the loop below lays the cards out as
    // they stand in m_cards.
    m_cards.append(makeCard(FolderStructurePreset::standard, QStringLiteral("folder.badge.gearshape"), "workflow.folder.standard"));
    m_cards.append(makeCard(FolderStructurePreset::flat, QStringLiteral("folder.fill"), "workflow.folder.flat"));
    m_cards.append(makeCard(FolderStructurePreset::custom, QStringLiteral("folder.fill.badge.questionmark"), "workflow.folder.custom"));
    for (SelectableCard* card : m_cards) {
        card->setParent(body);
        items->addWidget(card);
    }

    m_exampleTitle = textLabel(uiText("onboarding.folder.downloads_go"), 11, QFont::Medium, body, palette::secondaryText());
    m_exampleTitle->setObjectName(QStringLiteral("exampleTitle"));
    items->addWidget(m_exampleTitle);
    m_example = new QWidget(body);
    m_example->setObjectName(QStringLiteral("nestedFolderPreview"));
    m_exampleRows = new QVBoxLayout(m_example);
    m_exampleRows->setSpacing(3);
    // The qualifier matters: this styles an existing widget, while the class's own makeCard()
    // builds a selectable card.
    onboarding_style::makeCard(m_example, 1.0, 12);
    items->addWidget(m_example);
    m_custom = buildCustomSection();
    m_custom->setParent(body);
    items->addWidget(m_custom);
    m_explainer = textLabel(uiText("onboarding.folder.explainer"), 11, QFont::Normal, body, palette::secondaryText());
    m_explainer->setWordWrap(true);
    m_explainer->setContentsMargins(0, 4, 0, 0);
    items->addWidget(m_explainer);
    column->addWidget(onboarding_style::centered(body));

    connect(&m_state, &OnboardingState::changed, this, &WorkflowStepView::refresh);
    // The signal reports later changes only, so the first fill is done by hand. It has to come
    // last, because refresh() uses the widgets created above without checking them for null.
    refresh();
}

// Builds one card from a preset, a symbol and a text key; the description is read from the same
// key with ".desc" added. The preset's raw value becomes the object name, and both card() and
// refresh() find the card by it, so renaming a card breaks its selection.
SelectableCard* WorkflowStepView::makeCard(FolderStructurePreset preset, const QString& icon, const QString& key) {
    auto* card = new SelectableCard(6, this);
    card->setOutlined(false);
    card->setObjectName(rawValue(preset));
    card->row()->setContentsMargins(12, 8, 12, 8);
    card->row()->setSpacing(12);
    QLabel* symbol = symbolLabel(icon, 18, card, palette::secondaryText());
    symbol->setObjectName(QStringLiteral("icon"));
    // refresh() draws the icon again in another colour and needs the symbol's name for that, so
    // the label carries it along.
    symbol->setProperty("symbol", icon);
    symbol->setFixedWidth(20);
    card->row()->addWidget(symbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(uiText(key), 14, QFont::Medium, card));
    QLabel* description = textLabel(uiText(key + ".desc"), 11, QFont::Normal, card, palette::secondaryText());
    description->setWordWrap(true);
    texts->addWidget(description);
    card->row()->addLayout(texts, 1);
    QLabel* mark = symbolLabel(QStringLiteral("checkmark.circle.fill"), 16, card, palette::accent());
    mark->setObjectName(QStringLiteral("mark"));
    card->row()->addWidget(mark);
    card->finishRow();
    connect(card, &QAbstractButton::clicked, this,
            [this, preset] {
                // A click on the card already chosen changes nothing and leaves workflowNotice
                // standing.
                if (preset == m_state.selectedFolderStructure) return;
                // The new preset and the cleared notice go into one change() call, so they are
                // handed over as a single edit.
                m_state.change([preset](OnboardingState& state) {
                    state.selectedFolderStructure = preset;
                    state.workflowNotice.reset();
                });
            });
    return card;
}

// Creates the rows for every stage of the template scan at once, in the order they appear from top
// to bottom. Nothing is read from the state here: texts that depend on it stay empty, and
// visibility is undecided, until refresh() runs.
QWidget* WorkflowStepView::buildCustomSection() {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("customFolderTemplateSection"));
    auto* items = new QVBoxLayout(section);
    items->setContentsMargins(0, 4, 0, 0);
    items->setSpacing(10);

    auto* folderRow = new QWidget(section);
    folderRow->setObjectName(QStringLiteral("templateFolderRow"));
    auto* row = new QHBoxLayout(folderRow);
    row->addWidget(symbolLabel(QStringLiteral("folder.badge.plus"), 14, folderRow, palette::secondaryText()));
    m_folderName = new ElidedLabel(Qt::ElideMiddle, folderRow);
    m_folderName->setObjectName(QStringLiteral("templateFolderName"));
    QFont nameFont = m_folderName->font();
    nameFont.setPixelSize(12);
    m_folderName->setFont(nameFont);
    row->addWidget(m_folderName, 1);
    m_select = smallButton(uiText("onboarding.template.select_folder"), folderRow);
    m_select->setObjectName(QStringLiteral("selectTemplateFolder"));
    // window() is evaluated at the click, when the view sits in its final window; during
    // construction it may not have been placed there yet.
    connect(m_select, &QPushButton::clicked, this, [this] { m_state.selectTemplateFolder(window()); });
    row->addWidget(m_select);
    onboarding_style::makeCard(folderRow, 1.0, 10);
    items->addWidget(folderRow);

    m_scanning = progressRow(uiText("onboarding.template.scanning"), section);
    items->addWidget(m_scanning);

    m_tree = new QWidget(section);
    auto* tree = new QVBoxLayout(m_tree);
    tree->setContentsMargins(0, 0, 0, 0);
    tree->setSpacing(4);
    tree->addWidget(textLabel(uiText("onboarding.template.preview_title"), 11, QFont::Medium, m_tree, palette::secondaryText()));
    auto* treeBox = new QWidget(m_tree);
    treeBox->setObjectName(QStringLiteral("templateTreeBox"));
    auto* treeBoxLayout = new QVBoxLayout(treeBox);
    m_treeModel = new FolderTreeListModel(this);
    m_treeView = new QListView(treeBox);
    m_treeView->setObjectName(QStringLiteral("templateTree"));
    m_treeView->setModel(m_treeModel);
    m_treeView->setItemDelegate(new FolderTreeDelegate(m_treeView));
    m_treeView->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, so the delegate must give
    // every row the same height.
    m_treeView->setUniformItemSizes(true);
    // The tree is for looking at only: no selection and no keyboard focus. It still scrolls once
    // it outgrows kTreeHeight.
    m_treeView->setSelectionMode(QAbstractItemView::NoSelection);
    m_treeView->setFocusPolicy(Qt::NoFocus);
    m_treeView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_treeView->setMaximumHeight(kTreeHeight);
    m_treeView->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    treeBoxLayout->addWidget(m_treeView);
    makeTextBox(treeBox);
    tree->addWidget(treeBox);
    items->addWidget(m_tree);

    m_analyzing = progressRow(uiText("onboarding.template.analyzing"), section);
    items->addWidget(m_analyzing);

    m_mapping = new QWidget(section);
    auto* mapping = new QVBoxLayout(m_mapping);
    mapping->setContentsMargins(0, 0, 0, 0);
    mapping->setSpacing(4);
    mapping->addWidget(textLabel(uiText("onboarding.template.mapping_title"), 11, QFont::Medium, m_mapping, palette::secondaryText()));
    auto* mappingBox = new QWidget(m_mapping);
    mappingBox->setObjectName(QStringLiteral("templateMappingBox"));
    auto* rows = new QVBoxLayout(mappingBox);
    rows->setSpacing(3);
    // Adds one line per field and appends its path label in the same order, so m_mappingPaths[i]
    // belongs to mappingFields()[i]. refresh() and mappingRows() rely on that pairing; skipping a
    // field here would shift the paths after it to the wrong types.
    for (const MappingField& field : mappingFields()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        QLabel* label = textLabel(displayName(field.type), 11, QFont::Medium, mappingBox);
        label->setFixedWidth(100);
        line->addWidget(label);
        line->addWidget(symbolLabel(QStringLiteral("arrow.right"), 9, mappingBox, palette::secondaryText()));
        auto* path = new ElidedLabel(Qt::ElideMiddle, mappingBox);
        path->setFont(monospaced(11));
        line->addWidget(path, 1);
        m_mappingPaths.append(path);
        rows->addLayout(line);
    }
    makeTextBox(mappingBox);
    mapping->addWidget(mappingBox);
    m_description = textLabel(QString(), 11, QFont::Normal, m_mapping, palette::secondaryText());
    QFont italic = m_description->font();
    italic.setItalic(true);
    m_description->setFont(italic);
    m_description->setWordWrap(true);
    mapping->addWidget(m_description);
    items->addWidget(m_mapping);

    m_error = new QWidget(section);
    auto* error = new QHBoxLayout(m_error);
    error->setContentsMargins(4, 0, 4, 0);
    error->setSpacing(6);
    error->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, m_error, palette::orange()));
    m_errorText = textLabel(QString(), 12, QFont::Normal, m_error, palette::orange());
    m_errorText->setWordWrap(true);
    error->addWidget(m_errorText, 1);
    items->addWidget(m_error);
    m_keptNote = textLabel(uiText("onboarding.template.kept_without_analysis"), 11, QFont::Normal, section,
                           palette::secondaryText());
    m_keptNote->setObjectName(QStringLiteral("keptWithoutAnalysis"));
    m_keptNote->setWordWrap(true);
    m_keptNote->setContentsMargins(4, 0, 4, 0);
    items->addWidget(m_keptNote);
    m_retry = smallButton(uiText("onboarding.template.retry"), section);
    m_retry->setObjectName(QStringLiteral("retryTemplateAnalysis"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state.retryTemplateAnalysis(); });
    // The alignment keeps the button at its own width instead of stretching it across the column.
    items->addWidget(m_retry, 0, Qt::AlignLeft);
    return section;
}

SelectableCard* WorkflowStepView::card(FolderStructurePreset preset) const {
    for (SelectableCard* card : m_cards)
        if (card->objectName() == rawValue(preset)) return card;
    // Reached when no card was made for the preset, so callers have to allow for null.
    return nullptr;
}

// Built from the stored items, not read back from the labels. An item "Audio" with indent 2 and
// types X and Y becomes four spaces and "Audio (X, Y)". While the custom card is selected, this
// still returns the last example shown, or nothing if there was none.
QStringList WorkflowStepView::exampleRows() const {
    QStringList rows;
    for (const PreviewItem& item : m_shownExample) {
        QString row = QString(item.indent * 2, QLatin1Char(' ')) + item.name;
        if (!item.types.isEmpty()) row += QStringLiteral(" (") + item.types.join(QStringLiteral(", ")) + u')';
        rows.append(row);
    }
    return rows;
}

// Takes the full paths, not the shortened ones on screen. The values are those of the last mapping
// shown, even while the block is hidden.
QStringList WorkflowStepView::mappingRows() const {
    QStringList rows;
    for (qsizetype i = 0; i < m_mappingPaths.size(); ++i)
        rows.append(displayName(mappingFields()[i].type) + " -> " + m_mappingPaths[i]->fullText());
    return rows;
}

void WorkflowStepView::showExample(FolderStructurePreset preset) {
    // refresh() runs on every state change, so the rows are rebuilt only for a different preset.
    // m_examplePreset starts empty, which lets the first call through.
    if (m_examplePreset == preset) return;
    m_examplePreset = preset;
    m_shownExample = exampleFor(preset);
    // takeAt() hands over the item, and a layout item does not own its widget, so labels and items
    // are deleted separately. Spacers have no widget, and deleting null does nothing. Each line is
    // itself the item, so the last delete frees the line's layout.
    while (QLayoutItem* item = m_exampleRows->takeAt(0)) {
        if (QLayout* line = item->layout())
            while (QLayoutItem* part = line->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        delete item;
    }
    for (const PreviewItem& item : m_shownExample) {
        const bool root = item.indent == 0;
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        // Each level moves the row 14 pixels to the right: 0 for the project folder, 28 for a
        // folder at depth 2.
        line->addSpacing(item.indent * 14);
        line->addWidget(symbolLabel(QStringLiteral("folder.fill"), root ? 13 : 11, m_example,
                                    root ? palette::accent() : palette::secondaryText()));
        QLabel* name = textLabel(item.name, 12, QFont::Normal, m_example, root ? palette::primaryText() : palette::secondaryText());
        name->setFont(monospaced(root ? 13 : 12, root ? QFont::Medium : QFont::Normal));
        line->addWidget(name);
        line->addStretch(1);
        if (!item.types.isEmpty()) {
            QLabel* types = textLabel(item.types.join(QStringLiteral(", ")), 11, QFont::Normal, m_example, palette::accent());
            types->setObjectName(QStringLiteral("landingTypes"));
            line->addWidget(types);
        }
        m_exampleRows->addLayout(line);
    }
}

// Derives the whole page from m_state, so it can run at any time and any number of times. Only two
// things are remembered between runs: the example already built and the outcome last scrolled to.
void WorkflowStepView::refresh() {
    const FolderStructurePreset preset = m_state.selectedFolderStructure;
    for (SelectableCard* card : m_cards) {
        const bool selected = card->objectName() == rawValue(preset);
        card->setSelected(selected);
        // The mark and the icon are looked up by the names makeCard() gives them and used without
        // a null check, so both names must stay the same in the two places.
        card->findChild<QLabel*>(QStringLiteral("mark"))->setVisible(selected);
        auto* icon = card->findChild<QLabel*>(QStringLiteral("icon"));
        setSymbol(icon, icon->property("symbol").toString(), 18, selected ? palette::accent() : palette::secondaryText());
    }
    const bool custom = preset == FolderStructurePreset::custom;
    // For the custom preset the old example stays built but hidden; going back to its card shows
    // it again without a rebuild.
    if (!custom) showExample(preset);
    m_exampleTitle->setVisible(!custom);
    m_example->setVisible(!custom);
    m_explainer->setVisible(!custom);
    m_custom->setVisible(custom);

    if (m_state.templateFolderPath.isEmpty()) {
        m_folderName->setFullText(uiText("onboarding.template.no_folder"));
        setLabelColor(m_folderName, palette::secondaryText());
    } else {
        // Only the last part of the path is shown: "/work/films/Demo" appears as "Demo".
        m_folderName->setFullText(QFileInfo(m_state.templateFolderPath).fileName());
        setLabelColor(m_folderName, palette::primaryText());
    }
    m_scanning->setVisible(m_state.isScanningTemplate);
    m_treeModel->setTree(m_state.scannedFolderTree);
    // During a new scan the previous tree may still be in the state; it is hidden so that it isn't
    // taken for the new folder's.
    m_tree->setVisible(m_state.scannedFolderTree.has_value() && !m_state.isScanningTemplate);
    m_analyzing->setVisible(m_state.isAnalyzingTemplate);
    // An earlier mapping is hidden in the same way while an analysis runs. The flag also guards
    // the dereference below.
    const bool mapped = m_state.templateMapping.has_value() && !m_state.isAnalyzingTemplate;
    m_mapping->setVisible(mapped);
    if (mapped) {
        const FolderTypeMapping& mapping = *m_state.templateMapping;
        for (qsizetype i = 0; i < m_mappingPaths.size(); ++i) {
            // The field is a pointer to member that picks one optional path out of the mapping. An
            // empty optional shows the "not detected" text in the secondary colour.
            const std::optional<QString>& path = mapping.*(mappingFields()[i].field);
            m_mappingPaths[i]->setFullText(path.value_or(uiText("onboarding.template.not_detected")));
            setLabelColor(m_mappingPaths[i], path ? palette::primaryText() : palette::secondaryText());
        }
        m_description->setText(mapping.description.value_or(QString()));
        m_description->setVisible(mapping.description.has_value());
    }
    m_error->setVisible(m_state.templateError.has_value());
    // The analysis and its outcome land below the fold of the step: bring each into view once, as
    // it appears.
    QWidget* outcome = mapped                          ? m_mapping
                       : m_state.templateError          ? m_error
                       : m_state.isAnalyzingTemplate    ? m_analyzing
                                                        : nullptr;
    // Comparing with the last outcome keeps unrelated state changes from scrolling the page again.
    // With no outcome the member goes back to null, so the same row can be brought into view again
    // on a later run.
    if (outcome && outcome != m_revealedOutcome) {
        // Waits for the event loop, so that the layout can place the widget that was only just
        // made visible. The outcome is also the timer's context, so the call is dropped if that
        // widget is destroyed first.
        QTimer::singleShot(0, outcome, [this, outcome] {
            // Looks upwards for the nearest enclosing scroll area and leaves 16 pixels above or
            // below the row. Outside a scroll area nothing happens.
            for (QWidget* above = parentWidget(); above; above = above->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(above)) return area->ensureWidgetVisible(outcome, 0, 16);
        });
    }
    m_revealedOutcome = outcome;
    // An error while a tree is present means the scan gave a result, so the note appears only
    // then; an error without a tree shows just the message and Retry.
    m_keptNote->setVisible(m_state.templateError.has_value() && m_state.scannedFolderTree.has_value());
    m_errorText->setText(m_state.templateError.value_or(QString()));
    // Retry only after a failure; a new folder may be chosen at any time (it supersedes).
    m_retry->setVisible(m_state.templateError.has_value());
}

}  // namespace kestrune
