#pragma once

#include "core/DownloadItem.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QPushButton;

namespace kestrune {

// Asks what to do with an item whose destination name is taken: overwrite the existing file,
// place the new one under a numbered name beside it, or leave it where it is. Starts at skip.
class ConflictDialog : public QWidget {
    Q_OBJECT
public:
    enum class ConflictResolution { overwrite, version, skip };
    using ResolveHandler = std::function<void(ConflictResolution)>;

    ConflictDialog(const DownloadItem& item, ResolveHandler onResolve, QWidget* parent = nullptr);

    ConflictResolution resolution() const;
    void setResolution(ConflictResolution resolution);
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }

private:
    DownloadItem m_item;
    ResolveHandler m_onResolve;
    QButtonGroup* m_choices;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

using ConflictResolution = ConflictDialog::ConflictResolution;

}  // namespace kestrune
