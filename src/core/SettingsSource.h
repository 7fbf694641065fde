#pragma once

#include "core/Config.h"

#include <functional>
#include <memory>

namespace kestrune {

// How code off the main thread reads and changes the settings. The settings are owned by the main
// thread; readers get an immutable snapshot that the owner replaces on every change, so a reader
// never sees a half-made change and never holds a lock while it works.
class SettingsSource {
public:
    using Change = std::function<void(Config&)>;

    virtual ~SettingsSource() = default;

    // The current settings. Safe from any thread; the value behind the pointer never changes.
    virtual std::shared_ptr<const Config> snapshot() const = 0;

    // Hands a change to the owner, which applies it to the live settings on the main thread and
    // saves them. Safe from any thread and never blocks on the main thread. Changes are applied to
    // whatever is current when they run, so concurrent changes do not undo each other.
    virtual void update(Change change) = 0;
};

}  // namespace kestrune
