#pragma once

#include <QString>

class QPainter;
class QPoint;

namespace kestrune {

// One check of a copied file, as the report's rows draw it: a green tick or a red cross, then its
// label. Painted, since a report may hold thousands of rows.
class VerificationCheckMark {
public:
    VerificationCheckMark(QString label, bool passed) : m_label(std::move(label)), m_passed(passed) {}

    int width() const;
    // Draws the mark with its left edge at `left`, centred on `middle`.
    void paint(QPainter& painter, int left, int middle) const;

private:
    QString m_label;
    bool m_passed;
};

}  // namespace kestrune
