#pragma once

#include "cardkeep/CardkeepCardConfig.h"
#include "platform/FileSystemType.h"
#include "ui/cardkeep/CardkeepFileRowDelegate.h"
#include "ui/cardkeep/CardkeepTileImages.h"
#include "ui/common/Transitions.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace kestrune {

class CardkeepBinRow;
class CardkeepFileListModel;
class CardkeepFileListView;
class CardkeepQuickLookCoordinator;
class SectionHeader;

// Sorts the card's files of one kind (video or photo) into bins: the bins of that kind and the
// card's shared assignment map live in the wizard's card configuration and are edited there. It
// also browses the files, flat or by shoot day, with a selection of its own and a preview on Space.
// Each operation touches only the assignments of its own files, so a video bin and a photo bin of
// one name keep each other's files.
class CardkeepCategoryBinEditor : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<CardkeepSourceFile> files;  // this kind's files, in card order
        QList<CardkeepShootDay> shootDays;
        bool isMultiDay = false;
        bool useTimestamp = true;
    };
    static constexpr int kMinThumbnailSize = 24;
    static constexpr int kMaxThumbnailSize = 80;
    static constexpr int kThumbnailStep = 8;
    static constexpr int kMaxListHeight = 360;

    // `config` belongs to the wizard and must outlive the editor. `thumbnails` empty: the card
    // thumbnail cache; `quickLook` null: the program's preview.
    CardkeepCategoryBinEditor(CardkeepFileCategory category, CardkeepCardConfig& config,
                              CardkeepTileImages::Request thumbnails = {}, CardkeepQuickLookCoordinator* quickLook = nullptr,
                              QWidget* parent = nullptr);
    ~CardkeepCategoryBinEditor() override;

    // How long bins and the batch bar take to come and go; 0 makes them do it at once.
    void setAnimationMs(int milliseconds) { m_animationMs = milliseconds; }
    // The kind of disk the card goes to: bin names it cannot hold are refused where typed.
    void setDestinationFileSystem(FileSystemKind kind) { m_destination = kind; }

    // Day grouping is worked out again only when the files, the days or useTimestamp change.
    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Shows the configuration as it stands (after the other editor changed the shared map).
    void refresh();

    // The operations the controls run.
    void addBin();
    void removeBin(const QUuid& bin);
    // Trimmed of spaces and tabs; refused (false) when empty, held by another bin of this kind, or
    // not a folder name (the reason is shown under the new-bin field).
    bool renameBin(const QUuid& bin, const QString& name);
    void batchAssign(const std::optional<QString>& binName);
    // A choice in a row's bin menu: the whole selection when the row is selected, else the row alone.
    void chooseBin(const QUuid& file, const std::optional<QString>& binName);
    void handleFileClick(const QUuid& file, bool shift, bool command);
    void openQuickLook();

    QStringList binNames() const;
    // Files of this editor assigned to `binName`.
    int fileCount(const QString& binName) const;
    bool isGrouped() const;
    const QList<CardkeepSourceFile>& browsingOrder() const;

    const QSet<QUuid>& selectedFileIDs() const { return m_selected; }
    const std::optional<QUuid>& lastClickedFileID() const { return m_lastClicked; }
    bool isFileBrowserExpanded() const { return m_browserExpanded; }
    void setFileBrowserExpanded(bool expanded);
    int thumbnailSize() const { return m_look.thumbnailSize; }

    QLineEdit* newBinField() const { return m_newBinField; }
    QToolButton* addBinButton() const { return m_addBinButton; }
    // Why the last name typed was refused; hidden when none was.
    QLabel* refusalLabel() const { return m_refusal; }
    QList<CardkeepBinRow*> binRows() const { return m_binRows; }
    QToolButton* disclosureButton() const { return m_disclosure; }
    QSlider* sizeSlider() const { return m_slider; }
    CardkeepFileListView* fileList() const { return m_list; }
    CardkeepFileListModel& fileModel() const { return *m_model; }
    QWidget* batchBar() const { return m_batchBar; }
    QToolButton* batchMenuButton() const { return m_batchButton; }
    CardkeepTileImages& tiles() const { return *m_tiles; }
    // The bin menu of a file row, popped up by a click on its label; nullptr without bin names.
    QMenu* binMenu(const QUuid& file);

signals:
    void cardConfigChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<CardkeepSubfolderBin>& bins() const;
    void buildBinBlock(QVBoxLayout* column);
    void buildBrowser(QVBoxLayout* column);
    void buildBatchBar(QVBoxLayout* column);
    bool refused(const QString& name);
    void showBinListWhileItHoldsRows();
    void regroup();
    void edited();
    void redrawBins();
    void redrawBrowser();
    void updateListHeight();
    void fillBatchMenu(QMenu* menu);

    const CardkeepFileCategory m_category;
    CardkeepCardConfig& m_config;
    CardkeepQuickLookCoordinator* m_quickLook;
    Inputs m_inputs;
    bool m_grouped = false;
    QSet<QUuid> m_ownFiles;

    // View state.
    QSet<QUuid> m_selected;
    std::optional<QUuid> m_lastClicked;
    bool m_browserExpanded = false;
    CardkeepFileRowDelegate::Look m_look;
    int m_animationMs = Transitions::kDurationMs;
    FileSystemKind m_destination = FileSystemKind::posix;
    std::optional<QUuid> m_appearing;  // the bin just added, whose row slides in
    bool m_batchShown = false;

    CardkeepTileImages* m_tiles;
    CardkeepFileListModel* m_model;
    CardkeepFileRowDelegate* m_delegate;
    SectionHeader* m_header = nullptr;
    QVBoxLayout* m_binList = nullptr;
    QList<CardkeepBinRow*> m_binRows;
    QLineEdit* m_newBinField = nullptr;
    QToolButton* m_addBinButton = nullptr;
    QLabel* m_refusal = nullptr;
    QFrame* m_browserBox = nullptr;
    QToolButton* m_disclosure = nullptr;
    QLabel* m_fileCountBadge = nullptr;
    QLabel* m_totalSize = nullptr;
    QWidget* m_browserContent = nullptr;
    QSlider* m_slider = nullptr;
    CardkeepFileListView* m_list = nullptr;
    QFrame* m_batchBar = nullptr;
    QLabel* m_selectedCount = nullptr;
    QToolButton* m_batchButton = nullptr;
};

}  // namespace kestrune
