#include "ui/common/PlaceholderView.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

PlaceholderView::PlaceholderView(const QString& viewName, QWidget* parent)
    : QWidget(parent), m_viewName(viewName), m_layout(new QVBoxLayout(this)) {
    setObjectName(viewName);
    m_layout->setContentsMargins(20, 16, 20, 16);
    m_layout->addStretch();
    auto* title = new QLabel(viewName, this);
    QFont font = title->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* notice = new QLabel(uiText("placeholder.coming_later"), this);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QString("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
    m_layout->addWidget(title);
    m_layout->addWidget(notice);
    m_layout->addStretch();
}

}  // namespace kestrune
