/*
 * Shows the active project on one button and opens two popups from it: a list to pick a project,
 * and a form to create one under a project root. Picking and creating both go through AppState,
 * whose change signals come back to relabel the button and rebuild the list while it is open. The
 * list puts editor projects first and folder projects after them, and its labels are matched to
 * rows by that order. While the widget is shown, a timer asks for fresh project lists, holding
 * back until the previous refresh has been reported as done.
 */
#include "ui/queue/ProjectSelectorView.h"

#include "app/AppState.h"
#include "core/PathChecks.h"
#include "projects/FolderRoles.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/Retire.h"
#include "ui/common/ScreenPlacement.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/Labels.h"
#include "ui/common/ProjectLabels.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

QLabel* label(const QString& text, int pixelSize, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

// The fixed width gives every symbol the same column, so the names beside them line up whatever
// size the pixmap has.
QLabel* rowSymbol(const QString& name, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(Symbols::pixmap(name, size));
    l->setFixedWidth(16);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QFrame* popup(QWidget* owner) {
    // A window of the popover's own, closed by a click outside it.
    auto* frame = new QFrame(owner, Qt::Popup | Qt::FramelessWindowHint);
    frame->setObjectName(QStringLiteral("selectorPopup"));
    frame->setFixedWidth(ProjectSelectorView::kPopupWidth);
    frame->setFrameShape(QFrame::StyledPanel);
    // Selecting by object name keeps the border and radius on the popup itself; a bare QFrame rule
    // would also hit the frames inside it, and QLabel is a QFrame.
    frame->setStyleSheet(QStringLiteral("QFrame#selectorPopup { background: white; border: 1px solid rgba(0,0,0,0.15); "
                                        "border-radius: 8px; }"));
    return frame;
}

// As tall as the popup's wrapped texts need at its fixed width (adjustSize measures them wider).
void fitHeight(QFrame* frame) {
    // Applies pending layout changes, such as a label just shown or hidden, before the sizes are
    // asked for.
    if (QLayout* layout = frame->layout()) layout->activate();
    // heightForWidth gives -1 when nothing in the layout wraps, so the larger value wins: a hint
    // of 120 with -1 yields 120, while a wrapped text needing 150 yields 150.
    frame->resize(frame->width(), std::max(frame->sizeHint().height(), frame->heightForWidth(frame->width())));
}

}  // namespace

// Drops the folder projects that the editor already reports, matched by id and not by name or
// path, and those named like a template folder. The rest come newest first. With folder projects A
// (modified at 10), B (30) and C (20), and B reported by the editor, the result is C, A.
QList<ProjectInfo> ProjectSelectorView::nonNLEProjects(const QList<ProjectInfo>& folderProjects,
                                                       const QList<ProjectInfo>& nleProjects) {
    QSet<QUuid> reported;
    for (const ProjectInfo& project : nleProjects) reported.insert(project.id);
    QList<ProjectInfo> kept;
    for (const ProjectInfo& project : folderProjects)
        if (!reported.contains(project.id) && !folder_roles::isTemplateFolderName(project.name)) kept.append(project);
    // A stable sort keeps projects with equal times in their incoming order, so rows don't swap
    // places between two rebuilds of the same data.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ProjectInfo& a, const ProjectInfo& b) { return a.lastModified > b.lastModified; });
    return kept;
}

ProjectSelectorView::ProjectSelectorView(AppState& appState, QWidget* parent)
    : ProjectSelectorView(appState, Options{}, parent) {}

// Builds the control and both popups once; later only the contents of the list popup are replaced.
// The popups are children of this widget and stay hidden until placePopup shows them.
ProjectSelectorView::ProjectSelectorView(AppState& appState, Options options, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_options(std::move(options)) {
    setObjectName(QStringLiteral("ProjectSelectorView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A refresh passed in through the options has to lead to AppState::projectListsRefreshed just
    // as this default is expected to, because only that signal lets tick start another one.
    if (!m_options.refresh) m_options.refresh = [this] { m_appState.refreshRecentProjects(); };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_control = new QPushButton(this);
    m_control->setObjectName(QStringLiteral("projectControl"));
    m_control->setCursor(Qt::PointingHandCursor);
    m_control->setFixedHeight(30);
    m_control->setStyleSheet(QStringLiteral("QPushButton#projectControl { background: rgba(0,0,0,64); border: 1px solid "
                                            "rgba(255,255,255,31); border-radius: 8px; }"));
    auto* row = new QHBoxLayout(m_control);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    m_controlName = new ElidedLabel(Qt::ElideRight, m_control);
    QFont nameFont = m_controlName->font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::Medium);
    m_controlName->setFont(nameFont);
    m_controlName->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The labels lie on top of the button, so they must let the mouse through or clicks on the
    // text would not reach it.
    m_controlName->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_controlName, 1);
    auto* chevron = label(QStringLiteral("⌄"), 13, m_control, QFont::Bold);
    chevron->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron);
    layout->addWidget(m_control);
    connect(m_control, &QPushButton::clicked, this, &ProjectSelectorView::toggleProjectList);

    // The list: editor projects, then the folder projects in a scroll area, then "new project".
    m_listPopup = popup(this);
    m_listLayout = new QVBoxLayout(m_listPopup);
    m_listLayout->setContentsMargins(0, 6, 0, 6);
    m_listLayout->setSpacing(0);

    m_newProjectPopup = popup(this);
    auto* form = new QVBoxLayout(m_newProjectPopup);
    form->setContentsMargins(16, 16, 16, 16);
    form->setSpacing(12);
    form->addWidget(label(uiText(QStringLiteral("project.new")), 13, m_newProjectPopup, QFont::DemiBold));
    m_rootBox = new QWidget(m_newProjectPopup);
    auto* rootColumn = new QVBoxLayout(m_rootBox);
    rootColumn->setContentsMargins(0, 0, 0, 0);
    rootColumn->setSpacing(4);
    QLabel* rootTitle = label(uiText(QStringLiteral("project.select_root")), 11, m_rootBox);
    rootTitle->setStyleSheet(QStringLiteral("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
    rootColumn->addWidget(rootTitle);
    m_rootPicker = new QComboBox(m_rootBox);
    m_rootPicker->setObjectName(QStringLiteral("rootPicker"));
    // activated fires only for a choice by the user, so refilling the picker in openNewProject
    // does not overwrite m_selectedRoot.
    connect(m_rootPicker, &QComboBox::activated, this,
            [this](int index) { m_selectedRoot = m_rootPicker->itemData(index).toString(); });
    rootColumn->addWidget(m_rootPicker);
    form->addWidget(m_rootBox);
    m_nameField = new QLineEdit(m_newProjectPopup);
    m_nameField->setObjectName(QStringLiteral("projectName"));
    m_nameField->setPlaceholderText(uiText(QStringLiteral("project.name_placeholder")));
    QFont fieldFont = m_nameField->font();
    fieldFont.setPixelSize(12);
    m_nameField->setFont(fieldFont);
    connect(m_nameField, &QLineEdit::returnPressed, this, &ProjectSelectorView::createProject);
    form->addWidget(m_nameField);
    m_errorLabel = label(QString(), 11, m_newProjectPopup);
    m_errorLabel->setObjectName(QStringLiteral("createError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    form->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_createButton = new QPushButton(uiText(QStringLiteral("project.create")), m_newProjectPopup);
    m_createButton->setObjectName(QStringLiteral("createButton"));
    m_createButton->setDefault(true);
    connect(m_createButton, &QPushButton::clicked, this, &ProjectSelectorView::createProject);
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_createButton->setEnabled(!PathChecks::trimSpacesAndTabs(text).isEmpty());
    });
    // The field starts empty and so sends no textChanged; the button has to be disabled by hand
    // for the first opening.
    m_createButton->setEnabled(false);
    buttons->addWidget(m_createButton);
    form->addLayout(buttons);

    // The control's label tells the project from others of its name in the list.
    for (auto changed : {&AppState::activeProjectChanged, &AppState::allFolderProjectsChanged,
                         &AppState::nleActiveProjectsChanged}) {
        // A hidden list is left stale on purpose: toggleProjectList rebuilds it before each
        // opening.
        connect(&m_appState, changed, this, [this] {
            updateControl();
            if (m_listPopup->isVisible()) rebuildList();
        });
    }
    connect(&m_appState, &AppState::projectListsRefreshed, this, [this] { m_refreshing = false; });

    m_refreshTimer.setInterval(m_options.refreshInterval);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ProjectSelectorView::tick);
    updateControl();
}

// The first refresh comes one full interval after showing, not at once.
void ProjectSelectorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_refreshTimer.start();
}

// Stops new refreshes only. One already running goes on, and m_refreshing stays set until its
// signal arrives, even across a hide and show.
void ProjectSelectorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_refreshTimer.stop();
}

void ProjectSelectorView::tick() {
    // A scan of slow network roots can outlast the interval: never two at once.
    if (m_refreshing) return;
    // Set before the call: if the refresh finished and signalled within it, setting the flag
    // afterwards would leave it on and block every later tick.
    m_refreshing = true;
    m_options.refresh();
}

// Editor projects come first, then the filtered folder projects. rebuildList splits the result
// again at the number of editor projects, so this order must not change.
QList<ProjectInfo> ProjectSelectorView::offeredProjects() const {
    const QList<ProjectInfo>& reported = m_appState.nleActiveProjects();
    return reported + nonNLEProjects(m_appState.allFolderProjects(), reported);
}

// The active project is labelled against all offered projects, so the control and the list tell
// projects of the same name apart in the same way.
void ProjectSelectorView::updateControl() {
    const auto& active = m_appState.activeProject();
    m_controlName->setFullText(active ? projectLabel(*active, offeredProjects(), ownFoldersOf(m_appState.pathResolver()))
                                      : uiText(QStringLiteral("project.none_selected")));
}

void ProjectSelectorView::placePopup(QFrame* frame) {
    fitHeight(frame);
    ScreenPlacement::placePopup(frame, m_control, 4);
    frame->show();
}

void ProjectSelectorView::toggleProjectList() {
    // Each opening starts with the shortened list again; the flag lasts only through the rebuilds
    // made while the popup stays open.
    m_showAllProjects = false;
    if (m_listPopup->isVisible()) {
        m_listPopup->hide();
        return;
    }
    rebuildList();
    placePopup(m_listPopup);
}

// Makes one clickable row and records it in m_rows. The label comes from the caller because it
// depends on the other projects in the list, not on this one alone.
QPushButton* ProjectSelectorView::projectRow(const ProjectInfo& project, const QString& label, const QString& icon,
                                             QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("projectRow"));
    button->setProperty("projectPath", project.projectPath);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#projectRow { border: none; background: transparent; text-align: left; }"
                                         "QPushButton#projectRow:hover { background: rgba(0,0,0,15); }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);
    row->addWidget(rowSymbol(icon, 11, button));
    auto* name = new ElidedLabel(Qt::ElideRight, button);
    QFont font = name->font();
    font.setPixelSize(12);
    name->setFont(font);
    name->setFullText(label);
    row->addWidget(name, 1);
    const auto& active = m_appState.activeProject();
    if (active && active->id == project.id) {
        QLabel* check = rowSymbol(QStringLiteral("checkmark"), 11, button);
        check->setObjectName(QStringLiteral("checkmark"));
        row->addWidget(check);
    }
    // Must follow the last child added, the checkmark included; a child created after this would
    // swallow clicks meant for the row.
    for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setFixedHeight(26);
    // The project is captured by value, since the lists in AppState can be replaced while the row
    // exists. The popup is still open during setActiveProject, so an activeProjectChanged sent
    // from there rebuilds the list and retires this row before hide is reached.
    connect(button, &QPushButton::clicked, this, [this, project] {
        m_appState.setActiveProject(project);
        m_listPopup->hide();
    });
    m_rows.append(button);
    return button;
}

void ProjectSelectorView::rebuildList() {
    // takeAt hands over the layout item but not its widget, so both are disposed of separately.
    // Spacing items have no widget, and retire gets null for them. A rebuild can also start from a
    // click on one of these very buttons, which rules out deleting them directly.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        retire(item->widget());
        delete item;
    }
    m_rows.clear();
    // Stays null unless the new list is cut, so it never points at the button just retired.
    m_showMore = nullptr;

    const QList<ProjectInfo>& reported = m_appState.nleActiveProjects();
    const QList<ProjectInfo> offered = offeredProjects();
    // Labels are worked out over all offered projects, including those cut off below, so a row
    // keeps its label when the rest are shown.
    const QStringList labels = projectLabels(offered, ownFoldersOf(m_appState.pathResolver()));
    for (qsizetype i = 0; i < reported.size(); ++i)
        m_listLayout->addWidget(projectRow(reported[i], labels[i], QStringLiteral("film"), m_listPopup));
    if (!reported.isEmpty()) {
        m_listLayout->addSpacing(4);
        m_listLayout->addWidget(faintDivider(m_listPopup));
        m_listLayout->addSpacing(4);
    }

    // Index i here is index reported.size() + i in labels. With 2 editor projects and 5 folder
    // projects, the first folder row takes labels[2].
    const QList<ProjectInfo> folders = offered.mid(reported.size());
    // A list of exactly kCutCount folders is shown whole; one more brings the cut and the button.
    const bool cut = !m_showAllProjects && folders.size() > kCutCount;
    const QList<ProjectInfo> visible = cut ? folders.mid(0, kCutCount) : folders;
    auto* scroll = new QScrollArea(m_listPopup);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget(scroll);
    holder->setStyleSheet(QStringLiteral("background: white;"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The "no projects" text appears only when both kinds are missing. With editor projects alone,
    // the folder part is simply left empty.
    if (!visible.isEmpty() || !reported.isEmpty()) {
        for (qsizetype i = 0; i < visible.size(); ++i)
            column->addWidget(projectRow(visible[i], labels[reported.size() + i], QStringLiteral("folder"), holder));
    } else {
        QLabel* none = label(uiText(QStringLiteral("project.no_projects")), 12, holder);
        none->setObjectName(QStringLiteral("noProjects"));
        none->setContentsMargins(12, 8, 12, 8);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
        column->addWidget(none);
    }
    if (cut) {
        m_showMore = new QPushButton(Symbols::icon(QStringLiteral("ellipsis.circle")),
                                     uiText(QStringLiteral("project.show_more")), holder);
        m_showMore->setObjectName(QStringLiteral("showMore"));
        m_showMore->setCursor(Qt::PointingHandCursor);
        m_showMore->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 6px 12px; color: %1; }")
                                      .arg(palette::accent().name()));
        connect(m_showMore, &QPushButton::clicked, this, [this] {
            m_showAllProjects = true;
            rebuildList();
            m_listPopup->adjustSize();
        });
        column->addWidget(m_showMore);
    }
    holder->adjustSize();
    scroll->setWidget(holder);
    // Short lists take just the height they need and longer ones scroll. Four rows of 26 pixels
    // without the "show more" button give 104, unless kListMaxHeight is smaller.
    scroll->setFixedHeight(std::min(kListMaxHeight, holder->sizeHint().height()));
    m_listLayout->addWidget(scroll);
    m_listLayout->addWidget(faintDivider(m_listPopup));

    auto* newProject = new QPushButton(Symbols::icon(QStringLiteral("plus.circle.fill")), uiText(QStringLiteral("project.new")),
                                       m_listPopup);
    newProject->setObjectName(QStringLiteral("newProject"));
    newProject->setCursor(Qt::PointingHandCursor);
    QFont font = newProject->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    newProject->setFont(font);
    newProject->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 8px 12px; color: %1; }")
                                  .arg(palette::accent().name()));
    connect(newProject, &QPushButton::clicked, this, &ProjectSelectorView::openNewProject);
    m_listLayout->addWidget(newProject);
}

void ProjectSelectorView::openNewProject() {
    m_listPopup->hide();
    // Clearing a filled field sends textChanged, which also disables the create button again.
    m_nameField->clear();
    m_errorLabel->clear();
    m_errorLabel->hide();
    const QStringList& roots = m_appState.config().projectRoots;
    // Every opening goes back to the first root, whatever was picked last time.
    if (!roots.isEmpty()) m_selectedRoot = roots.first();
    m_rootPicker->clear();
    // Shows only the last part of the path and keeps the full path as item data: "/srv/projects"
    // reads "projects".
    for (const QString& root : roots) m_rootPicker->addItem(QFileInfo(root).fileName(), root);
    m_rootPicker->setCurrentIndex(std::max(0, int(roots.indexOf(m_selectedRoot))));
    // With a single root there is nothing to choose, and m_selectedRoot already holds it.
    m_rootBox->setVisible(roots.size() >= 2);
    placePopup(m_newProjectPopup);
    m_nameField->setFocus();
}

// Runs from the button and from Return in the name field. On failure the popup stays open with the
// typed name and the error; on success it closes.
void ProjectSelectorView::createProject() {
    const QString name = PathChecks::trimSpacesAndTabs(m_nameField->text());
    // Return reaches this even while the button is disabled, so the empty name is checked again
    // here.
    if (name.isEmpty()) return;
    const QStringList& roots = m_appState.config().projectRoots;
    // value(0) gives an empty string for an empty list, which leads to the "no root" error below
    // instead of an out-of-range access.
    const QString root = !m_selectedRoot.isEmpty() ? m_selectedRoot : roots.value(0);
    auto showError = [this](const QString& text) {
        m_errorLabel->setText(text);
        m_errorLabel->show();
        // The error can wrap over several lines, so the open popup is measured again to make room
        // for it.
        fitHeight(m_newProjectPopup);
    };
    if (root.isEmpty()) return showError(uiText(QStringLiteral("project.error.no_root")));
    const auto created = m_appState.createNewProject(name, root);
    if (!created) return showError(created.error().message());
    m_newProjectPopup->hide();
}

}  // namespace kestrune
