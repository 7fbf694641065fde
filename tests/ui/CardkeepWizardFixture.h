#pragma once

#include "CardkeepTransferViewsFixture.h"

#include "ui/cardkeep/CardkeepView.h"

#include "support/WaitFor.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kestrune {
class CardkeepCardConfigView;
class CardkeepStructurePreviewView;
}

namespace kestrune::test {

// Every entry below a folder, relative to it, sorted.
QStringList projectListing(const QString& folder);

// The whole card window over a real card folder (photos, clips, a sound file) and a project root,
// driven step by step as a user would.
class CardkeepWizardEndToEndTest : public CardkeepTransferViewsFixture {
protected:
    void SetUp() override;

    std::unique_ptr<CardkeepView> openWindow();
    template <typename T>
    T* screen(CardkeepView& view) {
        T* shown = nullptr;
        waitFor([&] { return (shown = qobject_cast<T*>(view.screen())) != nullptr; }, 10000);
        return shown;
    }
    // Runs the wizard from the project step to the report of the new transfer.
    CardkeepTransfer* offload(CardkeepView& view, bool skipDuplicates, const QString& pngPrefix = {},
                              const std::function<void(CardkeepCardConfigView&)>& onCardStep = {});
    // An existing project with its own Footage and Audio folders, chosen in a new window.
    QString harbourDoc(std::unique_ptr<CardkeepView>& view);
    static void chooseExisting(CardkeepView& view, const QString& project);
    // A new window for another import of the card into an existing project.
    void reopenFor(std::unique_ptr<CardkeepView>& view, const QString& project);
    // A new window brought to the structure preview of this card, for a project in the root: a
    // new one of that name, or the existing folder.
    CardkeepStructurePreviewView* previewFor(std::unique_ptr<CardkeepView>& view, bool newProject, const QString& name);
    // Presses "Start copy": the notice the step ends with, empty when a transfer started.
    static QString startCopy(CardkeepView& view, CardkeepStructurePreviewView& preview);
    // The card's files that landed anywhere below the root.
    QStringList copiedFiles() const;

    QString base;
    QString cardPath;
    QString root;
};

}  // namespace kestrune::test
