#pragma once

#include <QString>

#include <functional>

namespace kestrune {

// Qt's display platforms end the process themselves when the display goes away (the X server
// ended, the session closed): X11 with exit() from inside the event loop, Wayland with a fatal
// error, each right after saying so. Static objects would then be destroyed under threads still at
// work. Qt's message is the one moment the program gets, on the main thread: the quit runs there
// and ends the process without returning to Qt.
class DisplayLoss {
public:
    // From now on the display's loss runs `quitHere`, once; it must end the process. One per
    // process.
    static void install(std::function<void()> quitHere);

    // Whether a message of Qt's says that the connection to the display broke.
    static bool isDisplayLost(const QString& message);
};

}  // namespace kestrune
