#include "ui/onboarding/WorkflowStepView.h"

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
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int kColumnWidth = 400;
constexpr int kTreeHeight = 150;

QFont monospaced(int size, QFont::Weight weight = QFont::Normal) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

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
    box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 4px; }")
                           .arg(box->objectName(), QApplication::palette().color(QPalette::Base).name()));
    if (box->layout()) box->layout()->setContentsMargins(8, 8, 8, 8);
}

}  // namespace

QList<WorkflowStepView::PreviewItem> WorkflowStepView::standardExample() {
    return {{"03_Audio", 1, false},   {"01_Music", 2, false},    {"02_VO", 2, false},        {"04_SFX", 1, false},
            {"04_Visuals", 1, false}, {"01_Graphics", 2, false}, {"StockFootage", 2, false}, {"05_VFX", 1, false}};
}

QList<WorkflowStepView::PreviewItem> WorkflowStepView::flatExample() {
    return {{"music_track.mp3", 1, true}, {"sfx_impact.wav", 1, true}, {"stock_footage.mp4", 1, true}};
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
    m_cards.append(makeCard(FolderStructurePreset::standard, QStringLiteral("folder.badge.gearshape"), "workflow.folder.standard"));
    m_cards.append(makeCard(FolderStructurePreset::flat, QStringLiteral("folder.fill"), "workflow.folder.flat"));
    m_cards.append(makeCard(FolderStructurePreset::custom, QStringLiteral("folder.fill.badge.questionmark"), "workflow.folder.custom"));
    for (SelectableCard* card : m_cards) {
        card->setParent(body);
        items->addWidget(card);
    }

    m_example = new QWidget(body);
    m_example->setObjectName(QStringLiteral("nestedFolderPreview"));
    m_exampleRows = new QVBoxLayout(m_example);
    m_exampleRows->setSpacing(3);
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
    refresh();
}

SelectableCard* WorkflowStepView::makeCard(FolderStructurePreset preset, const QString& icon, const QString& key) {
    auto* card = new SelectableCard(6, this);
    card->setOutlined(false);
    card->setObjectName(rawValue(preset));
    card->row()->setContentsMargins(12, 8, 12, 8);
    card->row()->setSpacing(12);
    QLabel* symbol = symbolLabel(icon, 18, card, palette::secondaryText());
    symbol->setObjectName(QStringLiteral("icon"));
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
            [this, preset] { m_state.set(&OnboardingState::selectedFolderStructure, preset); });
    return card;
}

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
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setUniformItemSizes(true);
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
    m_retry = smallButton(uiText("onboarding.template.retry"), section);
    m_retry->setObjectName(QStringLiteral("retryTemplateAnalysis"));
    connect(m_retry, &QPushButton::clicked, this, [this] { m_state.retryTemplateAnalysis(); });
    items->addWidget(m_retry, 0, Qt::AlignLeft);
    return section;
}

SelectableCard* WorkflowStepView::card(FolderStructurePreset preset) const {
    for (SelectableCard* card : m_cards)
        if (card->objectName() == rawValue(preset)) return card;
    return nullptr;
}

QStringList WorkflowStepView::exampleRows() const {
    QStringList rows;
    for (const PreviewItem& item : m_shownExample) rows.append(QString(item.indent * 2, QLatin1Char(' ')) + item.name);
    return rows;
}

QStringList WorkflowStepView::mappingRows() const {
    QStringList rows;
    for (qsizetype i = 0; i < m_mappingPaths.size(); ++i)
        rows.append(displayName(mappingFields()[i].type) + " -> " + m_mappingPaths[i]->fullText());
    return rows;
}

void WorkflowStepView::showExample(const QList<PreviewItem>& items) {
    if (!m_shownExample.isEmpty() && m_shownExample.size() == items.size() && m_shownExample.first().name == items.first().name)
        return;
    m_shownExample = items;
    while (QLayoutItem* item = m_exampleRows->takeAt(0)) {
        if (QLayout* line = item->layout())
            while (QLayoutItem* part = line->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        delete item;
    }
    auto* rootLine = new QHBoxLayout;
    rootLine->setSpacing(6);
    rootLine->addWidget(symbolLabel(QStringLiteral("folder.fill"), 13, m_example, palette::accent()));
    QLabel* root = textLabel(QStringLiteral("MyProject"), 13, QFont::Medium, m_example);
    root->setFont(monospaced(13, QFont::Medium));
    rootLine->addWidget(root);
    rootLine->addStretch(1);
    m_exampleRows->addLayout(rootLine);
    for (const PreviewItem& item : items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addSpacing(item.indent * 12);
        const QColor ink = item.isFile ? withOpacity(palette::secondaryText(), 0.7) : palette::secondaryText();
        line->addWidget(symbolLabel(item.isFile ? QStringLiteral("doc.fill") : QStringLiteral("folder.fill"), 11, m_example,
                                    item.isFile ? withOpacity(palette::secondaryText(), 0.6) : palette::secondaryText()));
        QLabel* name = textLabel(item.name, 12, QFont::Normal, m_example, ink);
        name->setFont(monospaced(12));
        line->addWidget(name);
        line->addStretch(1);
        m_exampleRows->addLayout(line);
    }
}

void WorkflowStepView::refresh() {
    const FolderStructurePreset preset = m_state.selectedFolderStructure;
    for (SelectableCard* card : m_cards) {
        const bool selected = card->objectName() == rawValue(preset);
        card->setSelected(selected);
        card->findChild<QLabel*>(QStringLiteral("mark"))->setVisible(selected);
        auto* icon = card->findChild<QLabel*>(QStringLiteral("icon"));
        setSymbol(icon, icon->property("symbol").toString(), 18, selected ? palette::accent() : palette::secondaryText());
    }
    const bool custom = preset == FolderStructurePreset::custom;
    if (!custom) showExample(preset == FolderStructurePreset::flat ? flatExample() : standardExample());
    m_example->setVisible(!custom);
    m_explainer->setVisible(!custom);
    m_custom->setVisible(custom);

    if (m_state.templateFolderPath.isEmpty()) {
        m_folderName->setFullText(uiText("onboarding.template.no_folder"));
        setLabelColor(m_folderName, palette::secondaryText());
    } else {
        m_folderName->setFullText(QFileInfo(m_state.templateFolderPath).fileName());
        setLabelColor(m_folderName, palette::primaryText());
    }
    m_scanning->setVisible(m_state.isScanningTemplate);
    m_treeModel->setTree(m_state.scannedFolderTree);
    m_tree->setVisible(m_state.scannedFolderTree.has_value() && !m_state.isScanningTemplate);
    m_analyzing->setVisible(m_state.isAnalyzingTemplate);
    const bool mapped = m_state.templateMapping.has_value() && !m_state.isAnalyzingTemplate;
    m_mapping->setVisible(mapped);
    if (mapped) {
        const FolderTypeMapping& mapping = *m_state.templateMapping;
        for (qsizetype i = 0; i < m_mappingPaths.size(); ++i) {
            const std::optional<QString>& path = mapping.*(mappingFields()[i].field);
            m_mappingPaths[i]->setFullText(path.value_or(uiText("onboarding.template.not_detected")));
            setLabelColor(m_mappingPaths[i], path ? palette::primaryText() : palette::secondaryText());
        }
        m_description->setText(mapping.description.value_or(QString()));
        m_description->setVisible(mapping.description.has_value());
    }
    m_error->setVisible(m_state.templateError.has_value());
    m_errorText->setText(m_state.templateError.value_or(QString()));
    // Retry only after a failure; a new folder may be chosen at any time (it supersedes).
    m_retry->setVisible(m_state.templateError.has_value());
}

}  // namespace kestrune
