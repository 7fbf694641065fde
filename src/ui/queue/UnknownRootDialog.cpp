/*
 * Works out which folder can be offered as a new project root, and builds the question that offers
 * it. The constructor takes the result of suggestedRoot, shows it shortened under the checkbox and
 * keeps it whole for proceed(). Both buttons report through the one m_onResolve callback; the
 * dialog does not close anything itself.
 */
#include "ui/queue/UnknownRootDialog.h"

#include "core/NLEType.h"
#include "projects/ProjectFolders.h"
#include "ui/common/ScrollingTextBox.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/queue/DialogParts.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Works on the text alone and expects "/" separators without a trailing one: "/jobs/Show" gives
// "/jobs", "/Show" gives "/", and a bare "Show" gives an empty string.
QString parentFolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

}  // namespace

std::optional<QString> suggestedRoot(const QString& projectPath, const QStringList& watched) {
    // Tested on the path as given, before cleanPath can rewrite its separators.
    if (projectPath.startsWith(QLatin1String(kResolveProjectPrefix))) return std::nullopt;
    // Cleaning drops a trailing slash; without that, parentFolderOf("/jobs/Show/") would return
    // the project folder itself instead of "/jobs".
    const QString path = QDir::cleanPath(projectPath);
    // A project file's: the folder above the project's own folder, as the placement reads it.
    const QString root = QFileInfo(path).isDir()
                             ? parentFolderOf(path)
                             : ProjectFolders::rootForProjectFile(path, QDir::homePath(),
                                                                  std::make_shared<DiskFolderSource>(), watched);
    // Never the home folder or one above it: a project loose in it or in "Downloads" has no folder
    // of its own, and such a root would make the whole home folder a folder of projects.
    if (root.isEmpty() || root == QLatin1String(".") || !ProjectFolders::mayBeProjectsFolder(root, QDir::homePath(), watched))
        return std::nullopt;
    return root;
}

// onResolve must hold a callable, since the buttons call it without a test.
UnknownRootDialog::UnknownRootDialog(const ProjectInfo& project, const QString& root, ResolveHandler onResolve,
                                     QWidget* parent)
    : QWidget(parent), m_project(project), m_onResolve(std::move(onResolve)), m_suggestion(root) {
    auto* layout = dialogparts::questionLayout(this, uiText("unknown_root.title"), uiText("unknown_root.message"));
    layout->addWidget(new ScrollingTextBox(project.projectPath, 60, this));

    m_addRoot = new QCheckBox(uiText("unknown_root.add_root"), this);
    QFont boxFont = m_addRoot->font();
    boxFont.setPixelSize(13);
    m_addRoot->setFont(boxFont);
    m_addRoot->setChecked(true);
    m_rootLabel = new QLabel(this);
    QFont rootFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    rootFont.setPixelSize(11);
    m_rootLabel->setFont(rootFont);
    QPalette labelPalette = m_rootLabel->palette();
    labelPalette.setColor(QPalette::WindowText, palette::secondaryText());
    m_rootLabel->setPalette(labelPalette);
    m_rootLabel->setWordWrap(false);
    // Lined up with the checkbox's text.
    m_rootLabel->setContentsMargins(m_addRoot->iconSize().width() + 8, 0, 0, 0);
    // The 500 equals the window controller's kWidth, so the two change together. With a checkbox
    // icon 16 pixels wide the left margin is 24, which leaves 500 - 48 - 24 = 428 pixels for the
    // path.
    const int room = 500 - 48 - m_rootLabel->contentsMargins().left();
    m_rootLabel->setText(m_rootLabel->fontMetrics().elidedText(m_suggestion, Qt::ElideMiddle, room));
    // The tooltip gives the full path, as the label may have lost its middle.
    m_rootLabel->setToolTip(m_suggestion);
    auto* choice = new QVBoxLayout;
    choice->setSpacing(2);
    choice->addWidget(m_addRoot);
    choice->addWidget(m_rootLabel);
    layout->addLayout(choice);

    // The row returns its buttons in the order cancel, proceed; swapping the tied members would
    // swap the answers.
    std::tie(m_cancel, m_proceed) =
        dialogparts::addButtonRow(layout, this, uiText("common.cancel"), uiText("unknown_root.proceed"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_onResolve(UnknownRootResolution::cancel()); });
    connect(m_proceed, &QPushButton::clicked, this, &UnknownRootDialog::proceed);
}

// Reads the checkbox at the moment of the press and sends the full m_suggestion, not the label's
// elided text.
void UnknownRootDialog::proceed() {
    if (m_addRoot->isChecked()) m_onResolve(UnknownRootResolution::proceedAndAddRoot(m_suggestion));
    else m_onResolve(UnknownRootResolution::proceedWithout());
}

}  // namespace kestrune
