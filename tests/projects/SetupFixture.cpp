/*
 * Helpers for tests that install folders: a copier whose operations can be made to fail, a
 * snapshot of a folder's content, and makers of sample panels and browser extensions. Each
 * FailingCopier operation first asks injected(), which counts the call and may give an error code;
 * otherwise the real Copier does the work. A test can make a folder, arrange a failure at a chosen
 * step, and compare snapshots taken before and after.
 */
#include "SetupFixture.h"

#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace kestrune::test {

// Calls are counted per operation from 1, starting when the copier is made and not at failOn().
// After two copyFile calls, an nthCall of 3 makes the next one fail. Each operation holds one
// planned failure, so a second failOn() for it replaces the first.
void FailingCopier::failOn(Operation operation, int nthCall, int code) { m_failures[operation] = {nthCall, code}; }

int FailingCopier::calls(Operation operation) const {
    const auto it = m_calls.find(operation);
    return it == m_calls.end() ? 0 : it->second;
}

// Counts the call even when it is about to fail. The number has to match exactly, so later calls
// of the same operation go through again. A result of 0 means that nothing is injected.
int FailingCopier::injected(Operation operation) {
    const int call = ++m_calls[operation];
    const auto it = m_failures.find(operation);
    return it != m_failures.end() && it->second.first == call ? it->second.second : 0;
}

int FailingCopier::makeFolder(const QString& path) {
    if (int code = injected(Operation::makeFolder)) return code;
    return Copier::makeFolder(path);
}

int FailingCopier::makeFolders(const QString& path) {
    if (int code = injected(Operation::makeFolders)) return code;
    return Copier::makeFolders(path);
}

int FailingCopier::copyFile(const QString& from, const QString& to) {
    if (int code = injected(Operation::copyFile)) return code;
    return Copier::copyFile(from, to);
}

int FailingCopier::copySymlink(const QString& from, const QString& to) {
    if (int code = injected(Operation::copySymlink)) return code;
    return Copier::copySymlink(from, to);
}

int FailingCopier::setMode(const QString& path, mode_t mode) {
    if (int code = injected(Operation::setMode)) return code;
    return Copier::setMode(path, mode);
}

int FailingCopier::rename(const QString& from, const QString& to) {
    if (int code = injected(Operation::rename)) return code;
    return Copier::rename(from, to);
}

int FailingCopier::exchange(const QString& a, const QString& b) {
    if (int code = injected(Operation::exchange)) return code;
    return Copier::exchange(a, b);
}

int FailingCopier::removeTree(const QString& path) {
    if (int code = injected(Operation::removeTree)) return code;
    return Copier::removeTree(path);
}

// Maps each path relative to the folder to its content, with hidden entries included. File modes
// and times are not recorded, so two equal snapshots say nothing about those.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(folder).relativeFilePath(info.filePath());
        // Links are tested first because isDir() follows them, and a link to a folder would
        // otherwise be recorded as a folder.
        if (info.isSymLink()) {
            char link[4096];
            const ssize_t length = ::readlink(QFile::encodeName(info.filePath()).constData(), link, sizeof link);
            // readlink() adds no terminating zero, so the length is passed along; if it fails with
            // -1, the target is left blank.
            entries[relative] = "-> " + QByteArray(link, length > 0 ? length : 0);
        }
        else if (info.isDir()) entries[relative] = "<folder>";
        else entries[relative] = readFile(info.filePath());
    }
    return entries;
}

// The version goes into the manifest, the page and the script, so panels of different versions
// differ in three files, while .debug stays the same.
void makePanel(const QString& folder, const QString& version) {
    writeFile(folder + "/CSXS/manifest.xml",
              QStringLiteral("<?xml version=\"1.0\"?>\n<ExtensionManifest Version=\"7.0\" "
                             "ExtensionBundleId=\"com.kestrune.bridge\" ExtensionBundleVersion=\"%1\">\n"
                             "</ExtensionManifest>\n")
                  .arg(version)
                  .toUtf8());
    writeFile(folder + "/index.html", "<html>panel " + version.toUtf8() + "</html>\n");
    writeFile(folder + "/js/main.js", "// panel " + version.toUtf8() + "\n");
    writeFile(folder + "/.debug", "<ExtensionList/>\n");
    // Gives one file a mode readable and writable by its owner alone. snapshot() does not show it,
    // so a test of modes has to look at the file itself.
    QFile::setPermissions(folder + "/js/main.js", QFile::ReadOwner | QFile::WriteOwner);
}

// Both files carry the version, so snapshots of two versions differ in each of them.
void makeBrowserExtension(const QString& folder, const QString& version) {
    writeFile(folder + "/manifest.json",
              QStringLiteral(R"({"manifest_version": 3, "name": "Kestrune", "version": "%1"})").arg(version).toUtf8());
    writeFile(folder + "/background.js", "// extension " + version.toUtf8() + "\n");
}

}  // namespace kestrune::test
