#pragma once

#include "platform/Result.h"
#include "projects/Copier.h"

#include <QString>

#include <memory>
#include <optional>

namespace kestrune {

struct InstallFailure {
    enum class Step {
        createParent,  // the folder that holds the target could not be made
        copy,          // the new copy could not be made (the old one is untouched)
        moveAside,     // the old copy could not be moved out of the way
        replace,       // the new copy could not take the old one's place (the old one stays)
    };
    Step step;
    int code;  // errno
};

// Replaces a folder with a fresh copy of another without ever leaving the target missing, half
// copied or doubled: the copy is made in a hidden sibling (".<name>.install-<random>") and then
// swapped into place in one step; the old copy is removed only after that. Where the file system
// cannot swap, the old copy is moved aside (".<name>.old-<random>") and moved back on failure.
// Siblings of either kind left by an interrupted install are removed first. Installs in one
// process run one at a time. Blocking: call it off the main thread where it matters.
class CompanionInstaller {
public:
    static constexpr char kStagingMark[] = ".install-";
    static constexpr char kAsideMark[] = ".old-";

    explicit CompanionInstaller(std::shared_ptr<Copier> copier = nullptr);

    // Copies the contents of the folder `source` to `target`, creating target's parent folders.
    // With `mode`, every item of the copy (symbolic links excepted) and the copy itself get that
    // mode; failures there stop the mode change and are ignored. Without it, the source's modes.
    Status<InstallFailure> install(const QString& source, const QString& target,
                                   std::optional<mode_t> mode = std::nullopt) const;

private:
    void removeLeftovers(const QString& parent, const QString& name) const;
    void applyMode(const QString& folder, mode_t mode) const;
    Status<InstallFailure> replace(const QString& staging, const QString& target) const;

    std::shared_ptr<Copier> m_copier;
};

}  // namespace kestrune
