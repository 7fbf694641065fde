#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

namespace kestrune {

// Which transfer the dashboard opens; the wizard root owns it, the dashboard and the status bar
// set it.
class CardkeepTransferSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QUuid>& selectedTransferId() const { return m_id; }
    void setSelectedTransferId(const std::optional<QUuid>& id) {
        if (id == m_id) return;
        m_id = id;
        emit selectionChanged();
    }

signals:
    void selectionChanged();

private:
    std::optional<QUuid> m_id;
};

}  // namespace kestrune
