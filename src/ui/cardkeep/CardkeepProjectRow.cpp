/*
 * Shows one project as a clickable row. The constructor makes the child widgets once, and
 * setItem() then puts an item, its editor and its selection into them, so the same row can be
 * given another item later. The date's wording comes separately from refreshDate(), which reads
 * the item that setItem() stored and so has to follow it. The background and outline are painted
 * from that stored state too, and a click on the star is reported apart from a click on the rest
 * of the row.
 */
#include "ui/cardkeep/CardkeepProjectRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {
const QColor kStarYellow(255, 204, 0);
}  // namespace

CardkeepProjectRow::CardkeepProjectRow(Kind kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_folder(new QLabel(this)), m_name(textLabel({}, 12, QFont::Normal, this)),
      m_badge(textLabel({}, 9, QFont::Medium, this)), m_detail(textLabel({}, 10, QFont::Normal, this, palette::secondaryText())),
      m_check(symbolLabel(QStringLiteral("checkmark"), 11, this, palette::accent())) {
    setObjectName(kind == Kind::listed ? QStringLiteral("projectRow") : QStringLiteral("activeProjectRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    // Only a listed row gets a star; otherwise m_star stays null, so code that uses it has to test
    // it first.
    if (kind == Kind::listed) {
        m_star = new QToolButton(this);
        m_star->setObjectName(QStringLiteral("star"));
        m_star->setAutoRaise(true);
        m_star->setIconSize(QSize(11, 11));
        m_star->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        connect(m_star, &QToolButton::clicked, this, &CardkeepProjectRow::starClicked);
        row->addWidget(m_star);
    }
    row->addWidget(m_folder);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    m_name->setObjectName(QStringLiteral("name"));
    nameLine->addWidget(m_name);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setStyleSheet(QStringLiteral("QLabel#badge { color: %1; background: %2; padding: 1px 4px; border-radius: 6px; }")
                               .arg(kSystemGreen.name(), withOpacity(kSystemGreen, 0.2).name(QColor::HexArgb)));
    nameLine->addWidget(m_badge);
    nameLine->addStretch();
    texts->addLayout(nameLine);
    m_detail->setObjectName(QStringLiteral("detail"));
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    m_check->setObjectName(QStringLiteral("check"));
    row->addWidget(m_check);
    // The labels let the mouse through, so a press and release over them land on the row itself.
    // The star is left out and takes its own clicks.
    for (QLabel* label : {m_folder, m_name, m_badge, m_detail, m_check}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (kind == Kind::activeProject) m_detail->setText(uiText(QStringLiteral("cardkeep.project.external")));
}

QString CardkeepProjectRow::shownName() const { return m_name->text(); }

void CardkeepProjectRow::setItem(const ProjectListItem& item, std::optional<NLEType> editor, bool selected,
                                 const QString& label) {
    // Compared before m_item is overwritten below. An empty path marks a row that has had no item
    // yet, so the first icon is set even when the item's star state equals the default.
    const bool starChanged = !m_star || item.isStarred != m_item.isStarred || m_item.path.isEmpty();
    m_item = item;
    // An active-project row without a known editor falls back to Premiere, so isActive() holds for
    // it after setItem().
    m_editor = m_kind == Kind::activeProject ? std::optional(editor.value_or(NLEType::premiere)) : editor;
    m_selected = selected;
    m_name->setText(label.isEmpty() ? item.name : label);
    if (m_star && starChanged) {
        m_star->setIcon(item.isStarred ? QIcon(tintedSymbol(QStringLiteral("star.fill"), 11, kStarYellow))
                                       : QIcon(tintedSymbol(QStringLiteral("star"), 11,
                                                            withOpacity(palette::secondaryText(), 0.4))));
    }
    setSymbol(m_folder, QStringLiteral("folder.fill"), 12, isActive() ? kSystemGreen : palette::accent());
    m_badge->setVisible(isActive());
    if (isActive())
        m_badge->setText(uiText(*m_editor == NLEType::premiere ? QStringLiteral("Premiere") : QStringLiteral("Resolve")));
    if (m_kind == Kind::listed) m_detail->setVisible(item.modificationDate.has_value());
    m_check->setVisible(selected);
    update();
}

void CardkeepProjectRow::refreshDate(double now) {
    if (m_kind != Kind::listed || !m_item.modificationDate) return;
    const QString text = Localization::shared().relativeDate(*m_item.modificationDate, now);
    if (text != m_detail->text()) m_detail->setText(text);
}

// isHidden() is the label's own flag, so the text is reported even while the window is not on
// screen.
QString CardkeepProjectRow::dateText() const { return m_detail->isHidden() ? QString() : m_detail->text(); }

void CardkeepProjectRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half of the 1.5 pen, which keeps the outline inside the widget: in a row 200
    // wide the path runs from 0.75 to 199.25 and the stroke covers 0 to 200.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    painter.fillPath(shape, m_selected ? withOpacity(palette::accent(), 0.1) : palette::controlBackground());
    if (isActive()) painter.strokePath(shape, QPen(withOpacity(kSystemGreen, 0.5), 1.5));
}

void CardkeepProjectRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace kestrune
