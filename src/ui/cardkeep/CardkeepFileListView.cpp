/*
 * Turns presses and the Space key into signals for the host, and folds day groups on its own. A
 * press is resolved in stages: the view finds the row, the model tells a day header from a file,
 * and the delegate's geometry separates the bin label from the rest of the row. The model and the
 * delegate are held by reference, so both must outlive the view's use of them.
 */
#include "ui/cardkeep/CardkeepFileListView.h"

#include "ui/cardkeep/CardkeepFileListModel.h"
#include "ui/cardkeep/CardkeepFileRowDelegate.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kestrune {

CardkeepFileListView::CardkeepFileListView(CardkeepFileListModel& model, CardkeepFileRowDelegate& delegate, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(delegate) {
    setObjectName(QStringLiteral("CardkeepFileListView"));
    setModel(&model);
    setItemDelegate(&delegate);
    // The host owns the selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
}

// Day rows are passed over before the file number is compared. The result is in viewport
// coordinates, so a row scrolled out of sight gives a rectangle outside the visible area.
QRect CardkeepFileListView::fileRect(int file) const {
    for (int row = 0; row < m_model.rowCount(); ++row)
        if (!m_model.rowAt(row).isDay && m_model.rowAt(row).file == file) return visualRect(m_model.index(row));
    return {};
}

// The base handler is not called, so Qt's own press handling never runs here.
void CardkeepFileListView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const CardkeepFileListModel::Row& row = m_model.rowAt(index.row());
    if (row.isDay) {
        m_model.setDayExpanded(row.day, !m_model.isDayExpanded(row.day));
        return;
    }
    const QRect rect = visualRect(index);
    // Tested before the file click, so one press never reports both. Without bin names the
    // rectangle is empty and contains no point, which leaves the whole row to the file.
    if (m_delegate.binLabelRect(rect).contains(event->position().toPoint())) {
        emit binLabelClicked(row.file, event->globalPosition().toPoint());
        return;
    }
    // Alt and Meta are not consulted.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    emit fileClicked(row.file, modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier));
}

void CardkeepFileListView::mouseMoveEvent(QMouseEvent*) {}
void CardkeepFileListView::mouseReleaseEvent(QMouseEvent*) {}
// Only single clicks count; the second press of a double click is not a click of its own.
void CardkeepFileListView::mouseDoubleClickEvent(QMouseEvent*) {}

void CardkeepFileListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        emit spacePressed();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace kestrune
