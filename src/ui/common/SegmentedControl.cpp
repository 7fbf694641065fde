/*
 * Lays checkable buttons edge to edge in a group that checks one at a time. A button's group id is
 * its position in the list, so clicks, indexes and the checked id share one numbering.
 */
#include "ui/common/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace kestrune {

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit activated(id); });
}

void SegmentedControl::addSegment(const QString& text, const QIcon& icon) {
    auto* button = new QPushButton(icon, text, this);
    button->setCheckable(true);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    m_group->addButton(button, static_cast<int>(m_buttons.size()));
    m_buttons.append(button);
    layout()->addWidget(button);
}

void SegmentedControl::setCurrentIndex(int index) {
    // An index out of range, such as -1, gives null here and falls through to clearing.
    if (QPushButton* button = m_buttons.value(index)) {
        button->setChecked(true);
        return;
    }
    // No segment: none checked.
    m_group->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
    // meanwhile.
    for (QPushButton* button : m_buttons) button->setChecked(false);
    m_group->setExclusive(true);
}

int SegmentedControl::currentIndex() const { return m_group->checkedId(); }

}  // namespace kestrune
