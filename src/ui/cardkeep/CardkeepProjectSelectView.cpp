/*
 * Edits the shared m_choice in place, either as a new project's name and location or as an
 * existing folder. A change to the name or location is written to the choice first, then the disk
 * is asked about it, then refresh() brings the widgets into line, and choiceChanged() goes out
 * last. Both disk questions run on a worker and are answered later on the main thread, where an
 * answer that no longer fits the choice is dropped. The messages, the hint and the confirm button
 * are derived in refresh(), so handlers change the state and leave those widgets alone.
 */
#include "ui/cardkeep/CardkeepProjectSelectView.h"

#include "app/AppState.h"
#include "ui/cardkeep/CardkeepNavBar.h"
#include "ui/cardkeep/CardkeepProjectListView.h"
#include "ui/cardkeep/CardkeepSelectButton.h"
#include "ui/cardkeep/ProjectRootRow.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kestrune {

// The app state and the choice are held by reference and have to outlive the view. The choice may
// already carry a name, a location and a mode, so the widgets are filled from it.
CardkeepProjectSelectView::CardkeepProjectSelectView(AppState& appState, JobServer* jobServer,
                                                     CardkeepProjectChoice& choice,
                                                     CardkeepProjectList::SubfolderReader reader, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_choice(choice),
      m_list(new CardkeepProjectList(appState, jobServer, std::move(reader), this)) {
    setObjectName(QStringLiteral("CardkeepProjectSelectView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new CardkeepNavBar(uiText(QStringLiteral("cardkeep.project.title")), true, this);
    connect(bar, &CardkeepNavBar::onBack, this, &CardkeepProjectSelectView::onBack);
    column->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("projectScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* content = new QVBoxLayout(inner);
    content->setContentsMargins(12, 12, 12, 12);
    content->setSpacing(12);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(10);
    m_newButton = new CardkeepSelectButton(uiText(QStringLiteral("cardkeep.project.new")),
                                           QStringLiteral("folder.badge.plus"), inner);
    m_existingButton = new CardkeepSelectButton(uiText(QStringLiteral("cardkeep.project.existing")),
                                                QStringLiteral("folder"), inner);
    connect(m_newButton, &QAbstractButton::clicked, this, [this] { setNewProject(true); });
    connect(m_existingButton, &QAbstractButton::clicked, this, [this] { setNewProject(false); });
    modes->addWidget(m_newButton);
    modes->addWidget(m_existingButton);
    content->addLayout(modes);

    m_newContent = new QWidget(inner);
    m_newContent->setObjectName(QStringLiteral("newProjectContent"));
    auto* form = new QVBoxLayout(m_newContent);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    form->addWidget(textLabel(uiText(QStringLiteral("cardkeep.project.name")), 12, QFont::Medium, m_newContent,
                              palette::secondaryText()));
    m_name = new QLineEdit(m_newContent);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(uiText(QStringLiteral("cardkeep.project.name.placeholder")));
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(12);
    m_name->setFont(nameFont);
    m_name->setText(m_choice.newProjectName);
    // textEdited() reports typing but not setText(), so filling the field from code is no edit.
    // checkExistingFolder() goes before refresh() because it clears m_folderExists; the other way
    // round, the message about the former name would stay up.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_choice.newProjectName = text;
        checkExistingFolder();
        refresh();
        emit choiceChanged();
    });
    form->addWidget(m_name);
    m_nameMessage = textLabel({}, 11, QFont::Normal, m_newContent, palette::secondaryText());
    m_nameMessage->setObjectName(QStringLiteral("nameMessage"));
    m_nameMessage->setWordWrap(true);
    form->addWidget(m_nameMessage);
    m_locationLabel = textLabel(uiText(QStringLiteral("cardkeep.project.location")), 12, QFont::Medium, m_newContent,
                                palette::secondaryText());
    m_locationLabel->setContentsMargins(0, 4, 0, 0);
    form->addWidget(m_locationLabel);
    m_rootsLayout = new QVBoxLayout;
    m_rootsLayout->setSpacing(8);
    form->addLayout(m_rootsLayout);
    m_browse = smallButton(uiText(QStringLiteral("cardkeep.project.browse")), m_newContent);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setIcon(Symbols::icon(QStringLiteral("folder.badge.plus")));
    connect(m_browse, &QPushButton::clicked, this, &CardkeepProjectSelectView::pickNewProjectFolder);
    form->addWidget(m_browse, 0, Qt::AlignLeft);
    content->addWidget(m_newContent);

    m_listView = new CardkeepProjectListView(*m_list, m_choice, inner);
    // The list view has the choice too and has changed it by now, so what is left is to update the
    // widgets and pass the signal on.
    connect(m_listView, &CardkeepProjectListView::choiceChanged, this, [this] {
        refresh();
        emit choiceChanged();
    });
    content->addWidget(m_listView);
    content->addStretch();
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);

    m_confirm = smallButton(uiText(QStringLiteral("cardkeep.project.confirm")), this, true);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    QFont confirmFont = m_confirm->font();
    confirmFont.setPixelSize(13);
    confirmFont.setWeight(QFont::Medium);
    m_confirm->setFont(confirmFont);
    m_confirm->setMinimumHeight(28);
    // The choice is shared and may have changed since refresh() last set the button, so the
    // condition is asked again at the click.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (canConfirm()) emit onConfirm();
    });
    auto* confirmBox = new QVBoxLayout;
    confirmBox->setContentsMargins(12, 12, 12, 12);
    confirmBox->setSpacing(4);
    confirmBox->addWidget(m_confirm);
    m_confirmHint = textLabel({}, 11, QFont::Normal, this, palette::secondaryText());
    m_confirmHint->setObjectName(QStringLiteral("confirmHint"));
    m_confirmHint->setAlignment(Qt::AlignHCenter);
    confirmBox->addWidget(m_confirmHint);
    column->addLayout(confirmBox);

    connect(&m_appState, &AppState::configChanged, this, &CardkeepProjectSelectView::buildRootRows);
    // Has to wait until the widgets above exist, because it ends in refresh(), which writes to the
    // confirm button and its hint. It can also choose a lone root, which checkExistingFolder()
    // then joins with a name already in the choice.
    buildRootRows();
    checkExistingFolder();
    setNewProject(m_choice.isNewProject);
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored, and do not reload the list.
void CardkeepProjectSelectView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The step has appeared: list the roots afresh, away from the window.
    if (!event->spontaneous()) m_list->reload();
}

QString CardkeepProjectSelectView::nameMessage() const { return m_nameMessage->isHidden() ? QString() : m_nameMessage->text(); }

// The buttons and the two parts are set even when the mode stays the same, which the constructor
// relies on for its first display; only the signal depends on a real change. The name and location
// stay in the choice while their part is hidden.
void CardkeepProjectSelectView::setNewProject(bool isNew) {
    const bool changed = m_choice.isNewProject != isNew;
    m_choice.isNewProject = isNew;
    m_newButton->setSelected(isNew);
    m_existingButton->setSelected(!isNew);
    m_newContent->setVisible(isNew);
    m_listView->setVisible(!isNew);
    refresh();
    if (changed) emit choiceChanged();
}

void CardkeepProjectSelectView::buildRootRows() {
    const QStringList roots = m_appState.config().projectRoots;
    // configChanged() can arrive with the same roots, and then the rows are kept. An empty list
    // has no rows, so it goes on to refresh() each time.
    if (roots == m_shownRoots && !m_rootRows.isEmpty()) return;
    m_shownRoots = roots;
    for (ProjectRootRow* row : std::as_const(m_rootRows)) retire(row);
    m_rootRows.clear();
    for (const QString& root : roots) {
        auto* row = new ProjectRootRow(root, m_newContent);
        connect(row, &ProjectRootRow::clicked, this, [this, root] { chooseLocation(root); });
        // The index is the number of new rows so far: two roots go in at 0 and 1, which pushes the
        // picked folder's row down behind them.
        m_rootsLayout->insertWidget(int(m_rootRows.size()), row);  // above a folder from the dialog
        m_rootRows.append(row);
    }
    // With one place to put projects there is nothing to choose: it is chosen.
    if (roots.size() == 1 && !m_choice.selectedProjectRootPath) {
        m_choice.selectedProjectRootPath = roots.first();
        lookUpRootDisk();
        checkExistingFolder();
        emit choiceChanged();
    }
    // A chosen root that has left the list stays in the choice, and refresh() then gives it a row
    // of its own through showPickedFolder().
    refresh();
}

void CardkeepProjectSelectView::pickNewProjectFolder() {
    FolderPanel::Request request;
    request.parentWindow = window();
    request.startFolder = m_choice.selectedProjectRootPath.value_or(QString());
    FolderPanel::choose(request, this, [this](const std::optional<QString>& folder) {
        // Without a folder the former location stays.
        if (folder) chooseLocation(*folder);
    });
}

void CardkeepProjectSelectView::chooseLocation(const QString& folder) {
    m_choice.selectedProjectRootPath = folder;
    // The disk comes first: this call resets rootFileSystem, and checkExistingFolder() asks
    // nameError(), which should judge the name by the new root and not by the former one.
    lookUpRootDisk();
    checkExistingFolder();
    refresh();
    emit choiceChanged();
}

void CardkeepProjectSelectView::showPickedFolder() {
    // A folder from the dialog that is no project root is shown as a row of its own below the
    // roots, chosen, and stays offered when a root is chosen after it.
    const std::optional<QString>& chosen = m_choice.selectedProjectRootPath;
    // The steps keep one rule: m_pickedRow exists exactly when m_pickedFolder is not empty, and
    // shows that folder. With roots /a and /b, picking /c adds a row; choosing /a leaves it there
    // unchosen; picking /d replaces it. If /c becomes a root itself, the second line clears it and
    // its extra row goes.
    if (chosen && !m_shownRoots.contains(*chosen)) m_pickedFolder = *chosen;
    if (m_shownRoots.contains(m_pickedFolder)) m_pickedFolder.clear();
    if (m_pickedRow && m_pickedRow->root() != m_pickedFolder) {
        retire(m_pickedRow);
        m_pickedRow = nullptr;
    }
    if (!m_pickedRow && !m_pickedFolder.isEmpty()) {
        m_pickedRow = new ProjectRootRow(m_pickedFolder, m_newContent);
        m_pickedRow->setObjectName(QStringLiteral("pickedFolderRow"));
        connect(m_pickedRow, &ProjectRootRow::clicked, this, [this, folder = m_pickedFolder] { chooseLocation(folder); });
        m_rootsLayout->addWidget(m_pickedRow);
    }
    if (m_pickedRow) m_pickedRow->setChosen(chosen == m_pickedFolder);
    // The heading is hidden when there is no row under it.
    m_locationLabel->setVisible(!m_shownRoots.isEmpty() || m_pickedRow);
}

void CardkeepProjectSelectView::lookUpRootDisk() {
    // Asked on a worker like the folder below: the root may be a slow network share. Until the
    // answer is back, only the rules every disk shares apply.
    m_choice.rootFileSystem = FileSystemKind::posix;
    if (!m_choice.selectedProjectRootPath) return;
    const QString root = *m_choice.selectedProjectRootPath;
    auto* watcher = new QFutureWatcher<FileSystemKind>(this);
    // Connected before setFuture(), so a quick answer is not missed. The watcher is a child of the
    // view: if the view goes first, the watcher goes with it and this code does not run.
    connect(watcher, &QFutureWatcher<FileSystemKind>::finished, this, [this, watcher, root] {
        watcher->deleteLater();
        // Comparing the root is enough here, since the answer depends on nothing else. After
        // choosing A, B and A again, B's late answer is dropped while either answer for A may be
        // used.
        if (m_choice.selectedProjectRootPath != root) return;
        m_choice.rootFileSystem = watcher->result();
        // The disk's own rules can change what nameError() says, so the folder question is put
        // again. The file system is part of the choice, hence the signal.
        checkExistingFolder();
        refresh();
        emit choiceChanged();
    });
    // The worker has its own copy of the path and touches no member, so it can run on after the
    // view is gone.
    watcher->setFuture(QtConcurrent::run([root] { return FileSystemType::of(root); }));
}

void CardkeepProjectSelectView::checkExistingFolder() {
    // Whether root/name exists is asked on a worker: the root may be a slow network share.
    const quint64 check = ++m_existsCheck;
    m_folderExists = false;
    const QString name = m_choice.trimmedName();
    if (!m_choice.selectedProjectRootPath || name.isEmpty() || m_choice.nameError()) return;
    const QString path = *m_choice.selectedProjectRootPath + QLatin1Char('/') + name;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, check] {
        watcher->deleteLater();
        if (check != m_existsCheck) return;
        m_folderExists = watcher->result();
        // No choiceChanged() here: whether the folder exists is known to this view alone and is
        // not part of the choice.
        refresh();
    });
    watcher->setFuture(QtConcurrent::run([path] { return QFileInfo(path).isDir(); }));
}

// Emits nothing itself, so callers decide whether a change is to be reported. A name error
// outranks the note that the folder exists; that note is in the quiet color and does not affect
// canConfirm().
void CardkeepProjectSelectView::refresh() {
    for (ProjectRootRow* row : std::as_const(m_rootRows)) row->setChosen(m_choice.selectedProjectRootPath == row->root());
    showPickedFolder();
    if (const std::optional<QString> error = m_choice.nameError()) {
        m_nameMessage->setText(*error);
        setLabelColor(m_nameMessage, QColor(Qt::red));
        m_nameMessage->setVisible(true);
    } else if (m_folderExists) {
        m_nameMessage->setText(uiText(QStringLiteral("cardkeep.project.name.exists")));
        setLabelColor(m_nameMessage, palette::secondaryText());
        m_nameMessage->setVisible(true);
    } else {
        m_nameMessage->setVisible(false);
    }
    m_confirm->setEnabled(canConfirm());
    const QString hint = confirmHint();
    m_confirmHint->setText(hint);
    m_confirmHint->setVisible(!hint.isEmpty());
}

// The order matters, as each test relies on the ones before it: at the last line the project is
// new and its name is present and valid, so the location is what is left to ask for.
QString CardkeepProjectSelectView::confirmHint() const {
    if (canConfirm()) return {};
    if (!m_choice.isNewProject) return uiText(QStringLiteral("cardkeep.project.hint.existing"));
    if (m_choice.nameError()) return {};  // the name's own message says what is wrong
    if (m_choice.trimmedName().isEmpty()) return uiText(QStringLiteral("cardkeep.project.hint.name"));
    return uiText(QStringLiteral("cardkeep.project.hint.location"));
}

}  // namespace kestrune
