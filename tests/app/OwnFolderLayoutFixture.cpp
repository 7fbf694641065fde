/*
 * Builds a described folder layout on disk, asks the code under test where the project belongs,
 * and compares each answer with the layout's known own folder. landsInItsOwnFolder collects its
 * mismatches in one list and reports them as a single test failure. It leaves the files in place,
 * so a caller that uses the same base again empties it first, for which clearLayout serves.
 */
#include "OwnFolderLayoutFixture.h"

#include "OwnFolderFixture.h"

#include "core/JsonValues.h"
#include "projects/PathResolver.h"
#include "projects/ProjectFolders.h"
#include "support/LayoutTree.h"
#include "support/PlacementRequests.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

namespace kestrune::test {

namespace {

// An empty relative path is the base itself, without a closing slash that would break the
// comparisons by equality.
QString under(const QString& base, const QString& relative) {
    return relative.isEmpty() ? base : base + "/" + relative;
}

}  // namespace

bool landsInItsOwnFolder(const OwnFolderLayout& layout, const QString& base, const QString& home, bool create) {
    // The project file is added to the entries, so it exists before anything looks for it.
    for (const QString& entry : layout.entries + QStringList{layout.projectFile}) {
        const QString path = under(base, entryPath(entry));
        if (isFileEntry(entry)) writeFile(path, "x");
        else QDir().mkpath(path);
    }
    const QStringList watched = layout.watched.isEmpty() ? QStringList{} : QStringList{under(base, layout.watched)};
    const auto disk = std::make_shared<DiskFolderSource>();
    const QStringList roots = layout.projectsFolder ? QStringList{under(base, *layout.projectsFolder)} : QStringList{};
    const PathResolver resolver([] { return DeployConfig{}; }, [roots] { return roots; },
                                PathResolver::FolderReading{disk, home, watched});
    const QString file = under(base, layout.projectFile);
    QStringList faults;
    // Collects instead of stopping, so that one failure tells everything wrong with the layout.
    const auto expect = [&](bool ok, const QString& fault) {
        if (!ok) faults.append(fault);
    };

    // Asked without the projects folder that is set. An empty answer is the expected one when the
    // layout says nothing may be added.
    const QString added = ProjectFolders::rootForProjectFile(file, home, disk, watched);
    expect(added == (layout.added ? under(base, *layout.added) : QString()), "projects folder added: '" + added + "'");
    // The folder above the own folder, or the one the loose file lies in.
    const QString holder = QFileInfo(layout.own ? under(base, *layout.own) : file).path();
    if (!layout.added && !roots.contains(holder)) {
        // Nothing to add, and nothing to suggest either: neither the folder holding the own folder
        // (or the loose file) nor the one above it may hold projects.
        for (const QString& folder : {holder, QFileInfo(holder).path()})
            expect(!ProjectFolders::mayBeProjectsFolder(folder, home, watched), "may hold projects: " + folder);
    }
    // The project's root is the projects folder that is set, else the one just found, which may be
    // empty.
    const ProjectInfo project{newUuid(), QFileInfo(file).completeBaseName(), roots.value(0, added), file, 0};
    const auto marked = resolver.mainFolder(project);
    // Taken before any placement, so that the folders made by it can be told apart afterwards.
    const QSet<QString> before = create ? foldersBelow(base) : QSet<QString>{};

    if (!layout.own) {
        expect(!marked.ok() && marked.error().kind == PathResolverError::Kind::noFolderOfItsOwn,
               "own folder: " + (marked.ok() ? *marked : marked.error().message()));
        // With `create` the refusal is tested for real, and the comparison below shows that it
        // left no folder behind.
        for (AssetType type : kEveryDownloadType) {
            const auto decision = resolver.decideDestination(placementRequest(project, type),
                                                             create ? PlacementMode::create : PlacementMode::plan);
            expect(!decision.ok(), rawValue(type) + " placed into " + (decision.ok() ? decision->folder : QString()));
        }
        if (create) expect(foldersBelow(base) == before, "folders made for a file without a folder of its own");
    } else {
        const QString own = under(base, *layout.own);
        expect(marked.ok() && *marked == own, "own folder: " + (marked.ok() ? *marked : marked.error().message()));
        // With a wrong own folder each placement would only repeat the same fault.
        if (faults.isEmpty()) {
            // Being below the own folder is not enough, as another project may lie inside this
            // one. With own "Spring" and other "Spring/Teaser 15s", "Spring/Footage" is inside,
            // but "Spring/Teaser 15s/Footage" is outside.
            const auto outside = [&](const QString& path) {
                if (!path.startsWith(own + "/")) return true;
                for (const QString& other : layout.others)
                    if (path.startsWith(under(base, other) + "/")) return true;
                return false;
            };
            for (AssetType type : kEveryDownloadType) {
                const auto decision = resolver.decideDestination(placementRequest(project, type),
                                                                 create ? PlacementMode::create : PlacementMode::plan);
                if (!decision.ok()) {
                    faults.append(rawValue(type) + " not placed: " + decision.error().message());
                    // A refused placement has no folder or line to compare, so the next type
                    // follows.
                    continue;
                }
                expect(!outside(decision->folder), rawValue(type) + " into " + decision->folder);
                expect(decision->line == lineAsFound(project, own, decision->folder), "line " + decision->line);
            }
            // Only the planned destinations are compared; no card file is copied here.
            for (const CardkeepFileMapping& mapping : cardPlan(own).mappings)
                expect(!outside(mapping.destinationPath), "card file into " + mapping.destinationPath);
            // Also catches folders made on the way that no decision named.
            if (create)
                for (const QString& made : foldersBelow(base) - before)
                    expect(!outside(made), "made " + made);
        }
    }
    if (faults.isEmpty()) return true;
    ADD_FAILURE() << layout.label.toStdString() << "\n  file: " << layout.projectFile.toStdString()
                  << "\n  own: " << (layout.own ? layout.own->toStdString() : std::string("(none)"))
                  << "\n  entries: " << layout.entries.join(" | ").toStdString() << "\n  "
                  << faults.join("\n  ").toStdString();
    return false;
}

void clearLayout(const OwnFolderLayout& layout, const QString& base) {
    // Only the first part of each path is kept, once: "Jobs/Spring/Edit" and "Jobs/Autumn" both
    // give "Jobs".
    QSet<QString> tops;
    for (const QString& entry : layout.entries + QStringList{layout.projectFile})
        tops.insert(entryPath(entry).section('/', 0, 0));
    for (const QString& top : tops) {
        const QString path = under(base, top);
        // Each top folder goes with everything in it, including what a placement made there, while
        // the base stays. A top that is already gone is no failure.
        if (QFileInfo(path).isDir()) EXPECT_TRUE(QDir(path).removeRecursively()) << path.toStdString();
        else if (QFileInfo::exists(path)) EXPECT_TRUE(QFile::remove(path)) << path.toStdString();
    }
}

}  // namespace kestrune::test
