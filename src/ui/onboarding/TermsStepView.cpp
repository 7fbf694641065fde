/*
 * Builds the page with the auto-start option, the terms and the two consent boxes, and ties its
 * three checkboxes to flags of the shared state. The terms are read once, at construction:
 * loadTermsText gives the file's text or the built-in one, setMarkdown turns it into blocks, and
 * fitTermsToBox restyles these. Each checkbox writes its flag when toggled, and refresh, run at
 * construction and on each changed signal, copies the flags and the login error back.
 */
#include "ui/onboarding/TermsStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kestrune {

namespace {
constexpr int kBoxWidth = 480;
// Headings in the box's small type rather than a page's, paragraphs a little apart, text in the
// secondary colour like the rest of the box.
void fitTermsToBox(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat paragraph = block.blockFormat();
        const int level = paragraph.headingLevel();
        // The first block gets no top margin. A later heading gets 10 above and 2 below, a
        // paragraph (level 0) 6 above and 0 below.
        paragraph.setTopMargin(block == document->begin() ? 0 : (level ? 10 : 6));
        paragraph.setBottomMargin(level ? 2 : 0);
        cursor.setBlockFormat(paragraph);
        // Selects the block's text from start to end, so that the merge below reaches every
        // fragment in it.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat text;
        // Markdown headings get their larger size through this property; 0 cancels it, so the
        // pixel size set below for headings counts.
        text.setProperty(QTextFormat::FontSizeAdjustment, 0);
        text.setForeground(level ? palette::primaryText() : palette::secondaryText());
        if (level) {
            QFont font = document->defaultFont();
            font.setPixelSize(level == 1 ? 15 : 13);
            font.setWeight(QFont::DemiBold);
            text.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        }
        // Merging rather than setting keeps properties not named here, such as the italics of
        // emphasised words.
        cursor.mergeCharFormat(text);
    }
}

}  // namespace

QString TermsStepView::fallbackTerms() {
    return QStringLiteral(
        "Kestrune terms of use (version 1.0)\n\n"
        "Kestrune sorts the files you download into your projects on this computer. It moves and "
        "copies files only where you tell it to, and it never deletes your files.\n\n"
        "Kestrune is provided as it is, without any warranty. Keep backups of your projects.\n\n"
        "When you allow anonymous usage data, Kestrune sends counts of what it did (for example how "
        "many files were sorted) with an anonymous identifier. It never sends file names, folder "
        "names or the contents of your files. You can switch this off at any time in the settings.\n\n"
        "By using Kestrune you accept these terms.");
}

// An empty path, a failed open or read, and bytes that are not valid UTF-8 all lead to the
// built-in terms, so a damaged file is not shown in part. An empty file that reads well gives an
// empty text, not the built-in one.
QString TermsStepView::loadTermsText(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return fallbackTerms();
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own and can return what it got before a failure, so the
    // file's error is checked afterwards.
    if (file.error() != QFileDevice::NoError) return fallbackTerms();
    // Stateless makes a sequence cut off at the end of the file an error; otherwise the decoder
    // would hold it back for a next call. A last byte of C3 on its own is such a case.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode does its work only when its result is turned into a QString, so the type is spelled
    // out and hasError is asked after this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return fallbackTerms();
    return text;
}

TermsStepView::TermsStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("TermsStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::terms));
    QLabel* icon = symbolLabel(QStringLiteral("doc.text.fill"), 50, this, palette::brandSandyClay());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.terms.title"), 24, this));

    auto* autoStart = new QWidget(this);
    autoStart->setObjectName(QStringLiteral("autoStartBox"));
    autoStart->setFixedWidth(kBoxWidth);
    auto* autoStartRow = new QVBoxLayout(autoStart);
    m_autoStart = new QCheckBox(uiText("onboarding.autostart.toggle"), autoStart);
    m_autoStart->setObjectName(QStringLiteral("autoStartSwitch"));
    autoStartRow->addWidget(m_autoStart);
    m_loginError = onboarding_style::errorLine(autoStart);
    m_loginError->setObjectName(QStringLiteral("loginItemError"));
    m_loginError->setAlignment(Qt::AlignLeft);
    autoStartRow->addWidget(m_loginError);
    onboarding_style::makeCard(autoStart, 1.0, 12);
    autoStartRow->setContentsMargins(16, 10, 16, 10);
    connect(m_autoStart, &QCheckBox::toggled, this, [this](bool on) { m_state.set(&OnboardingState::autoStartEnabled, on); });
    column->addWidget(onboarding_style::centered(autoStart));

    m_terms = new QTextEdit(this);
    m_terms->setObjectName(QStringLiteral("termsBox"));
    m_terms->setReadOnly(true);
    m_terms->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = m_terms->font();
    font.setPixelSize(12);
    m_terms->setFont(font);
    // fitTermsToBox derives the heading fonts from this default font, so it has to be set before
    // that call.
    m_terms->document()->setDefaultFont(font);
    // The terms are written in Markdown: headings, paragraphs that wrap to the box, emphasis.
    m_terms->setMarkdown(loadTermsText(m_state.services().termsFile));
    // setMarkdown replaces the whole content, so the restyling has to follow it.
    fitTermsToBox(m_terms->document());
    m_terms->setFixedSize(kBoxWidth, kTermsBoxHeight);
    m_terms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_terms->document()->setDocumentMargin(12);
    // The border colour is written with its alpha; the plain name() form drops it and would draw
    // the line opaque.
    m_terms->setStyleSheet(QStringLiteral("QTextEdit#termsBox { background: %1; color: %2; border: 1px solid %3;"
                                          " border-radius: 8px; }")
                               .arg(palette::controlBackground().name(), palette::secondaryText().name(),
                                    withOpacity(palette::secondaryText(), 0.2).name(QColor::HexArgb)));
    column->addWidget(onboarding_style::centered(m_terms));

    auto* choices = new QWidget(this);
    choices->setFixedWidth(kBoxWidth);
    auto* choicesColumn = new QVBoxLayout(choices);
    choicesColumn->setContentsMargins(0, 0, 0, 0);
    choicesColumn->setSpacing(12);
    m_accept = new QCheckBox(uiText("onboarding.terms.accept"), choices);
    m_accept->setObjectName(QStringLiteral("acceptBox"));
    QFont accept = m_accept->font();
    accept.setPixelSize(13);
    accept.setWeight(QFont::Medium);
    m_accept->setFont(accept);
    connect(m_accept, &QCheckBox::toggled, this, [this](bool on) { m_state.set(&OnboardingState::termsAccepted, on); });
    choicesColumn->addWidget(m_accept);
    m_analytics = new QCheckBox(uiText("onboarding.terms.analytics"), choices);
    m_analytics->setObjectName(QStringLiteral("analyticsBox"));
    QFont analytics = m_analytics->font();
    analytics.setPixelSize(13);
    m_analytics->setFont(analytics);
    connect(m_analytics, &QCheckBox::toggled, this, [this](bool on) { m_state.set(&OnboardingState::analyticsOptIn, on); });
    choicesColumn->addWidget(m_analytics);
    column->addWidget(onboarding_style::centered(choices));

    connect(&m_state, &OnboardingState::changed, this, &TermsStepView::refresh);
    refresh();
}

void TermsStepView::refresh() {
    // The blockers hold until the method returns. Without them, a changed flag would make
    // setChecked emit toggled and write to the state again during its own notification.
    const QSignalBlocker autoStart(m_autoStart);
    const QSignalBlocker accept(m_accept);
    const QSignalBlocker analytics(m_analytics);
    m_autoStart->setChecked(m_state.autoStartEnabled);
    m_accept->setChecked(m_state.termsAccepted);
    m_analytics->setChecked(m_state.analyticsOptIn);
    m_loginError->setText(m_state.loginItemError.value_or(QString()));
    m_loginError->setVisible(m_state.loginItemError.has_value());
}

}  // namespace kestrune
