#pragma once

#include "projects/Copier.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace kestrune::test {

// The real file operations, except that the n-th call of one operation fails with an errno.
class FailingCopier : public Copier {
public:
    enum class Operation { makeFolder, makeFolders, copyFile, copySymlink, setMode, rename, exchange, removeTree };

    void failOn(Operation operation, int nthCall, int code);
    int calls(Operation operation) const;

    int makeFolder(const QString& path) override;
    int makeFolders(const QString& path) override;
    int copyFile(const QString& from, const QString& to) override;
    int copySymlink(const QString& from, const QString& to) override;
    int setMode(const QString& path, mode_t mode) override;
    int rename(const QString& from, const QString& to) override;
    int exchange(const QString& a, const QString& b) override;
    int removeTree(const QString& path) override;

private:
    int injected(Operation operation);

    std::map<Operation, int> m_calls;
    std::map<Operation, std::pair<int, int>> m_failures;  // operation -> (call, errno)
};

// Every entry below a folder, hidden ones included: relative path -> file contents, "<folder>"
// or "-> target" for a symbolic link. Compares whole trees in one assertion.
std::map<QString, QByteArray> snapshot(const QString& folder);

// A small editor panel: CSXS/manifest.xml with the version, a page, a script and a hidden file.
void makePanel(const QString& folder, const QString& version);
// A small browser extension with manifest.json carrying the version.
void makeBrowserExtension(const QString& folder, const QString& version);

}  // namespace kestrune::test
