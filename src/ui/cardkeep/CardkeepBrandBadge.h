#pragma once

#include "cardkeep/CardkeepEnums.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace kestrune {

// The camera maker the scan recognised, as a capsule of symbol and name in the accent colour.
class CardkeepBrandBadge : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString name;    // the brand's raw value, not localised
        QString symbol;
    };
    // Nothing for `unknown`: that brand is not shown.
    static std::optional<Look> look(CardkeepCameraBrand brand);
    // Nothing for `unknown`.
    static CardkeepBrandBadge* create(CardkeepCameraBrand brand, QWidget* parent);

    QString name() const { return m_look.name; }
    QString symbol() const { return m_look.symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CardkeepBrandBadge(Look look, QWidget* parent);
    Look m_look;
};

}  // namespace kestrune
