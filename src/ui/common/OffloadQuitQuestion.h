#pragma once

class QWidget;

namespace kestrune {

class CardkeepTransferManager;
class ConfirmationSheet;

// The question asked before anything ends the program while a card offload runs (Quit, a
// relaunch for a new language): ending the program stops every transfer. One wording for all.
class OffloadQuitQuestion {
public:
    // Whether ending the program now would stop an offload; a null manager is the program's own.
    static bool isNeeded(const CardkeepTransferManager* transfers);
    // The question over `parent`; either answer closes it, and it goes.
    static ConfirmationSheet* ask(QWidget* parent);
};

}  // namespace kestrune
