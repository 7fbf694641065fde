#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kestrune {

class CardkeepHelpButton;

// A section's heading row: an accent symbol, the title, an optional capsule badge and an optional
// help button. Only as wide as its content: the caller aligns it.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, const QString& icon, const std::optional<QString>& badge = std::nullopt,
                  const std::optional<QString>& helpText = std::nullopt, QWidget* parent = nullptr);

    void setBadge(const std::optional<QString>& badge);
    QString title() const;
    QLabel* badgeLabel() const { return m_badge; }
    // Nothing without a help text.
    CardkeepHelpButton* helpButton() const { return m_help; }

private:
    QLabel* m_title;
    QLabel* m_badge;
    CardkeepHelpButton* m_help = nullptr;
};

}  // namespace kestrune
