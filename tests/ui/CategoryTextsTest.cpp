#include "SettingsFixture.h"

#include "core/Localization.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SfxSubfoldersSection.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

const char* const kLanguages[] = {"en", "nl", "de", "fr", "es"};

class CategoryTextsTest : public SettingsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    const char* language() const override { return GetParam(); }
};

}  // namespace

// The sound-effect categories the settings describe are named in the interface language, as the
// first-run guide names them in it, and the caption is whole.
TEST_P(CategoryTextsTest, TheSoundEffectCategoriesAreNamedInTheInterfaceLanguage) {
    Config config = Config::defaultValue();
    config.appLanguage = GetParam();
    config.useSfxSubfolders = true;
    start(config);
    ASSERT_EQ(Localization::shared().language(), GetParam()) << "run this case in a process of its own";
    SettingsView& view = open();
    view.selectTab(SettingsTab::classification);
    auto* section = view.findChild<SfxSubfoldersSection*>();
    ASSERT_NE(section, nullptr);
    const QString text = uiText("Impacts, Swooshes, Foley, Ambience, UI, ...");
    QLabel* caption = nullptr;
    for (QLabel* label : section->findChildren<QLabel*>())
        if (label->text() == text) caption = label;
    ASSERT_NE(caption, nullptr);

    // The guide's sentence names four of them: the caption's first four, in the same words.
    const QString guide = uiText("onboarding.sfx.subtitle");
    const QStringList named = text.split(u',', Qt::SkipEmptyParts);
    ASSERT_GE(named.size(), 4);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_TRUE(guide.contains(named[i].trimmed(), Qt::CaseInsensitive))
            << named[i].trimmed().toStdString() << " is not what the guide calls it: " << guide.toStdString();
    EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << "cut: " << text.toStdString();
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << "cut: " << text.toStdString();
    saveScreen(QString("settings-sfx-categories-%1.png").arg(GetParam()), section);
}

INSTANTIATE_TEST_SUITE_P(Languages, CategoryTextsTest, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace kestrune::test
