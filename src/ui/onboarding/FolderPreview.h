#pragma once

#include <QStringList>
#include <QWidget>

namespace kestrune {

// An example folder and its subfolders, as the sorting steps illustrate a choice.
class FolderPreview : public QWidget {
    Q_OBJECT
public:
    FolderPreview(const QString& rootName, const QStringList& subfolders, QWidget* parent = nullptr);
    void setFolders(const QString& rootName, const QStringList& subfolders);
    QStringList subfolders() const { return m_subfolders; }

private:
    QStringList m_subfolders;
};

}  // namespace kestrune
