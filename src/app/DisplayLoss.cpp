#include "app/DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace kestrune {

namespace {

QtMessageHandler g_previousHandler = nullptr;
std::function<void()>* g_displayQuit = nullptr;  // never destroyed: it runs at the very end
bool g_displayQuitStarted = false;

bool isOnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void watchForDisplayLoss(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previousHandler) g_previousHandler(type, context, message);
    if (!DisplayLoss::isDisplayLost(message) || !isOnMainThread()) return;
    if (!g_displayQuitStarted) {
        g_displayQuitStarted = true;
        (*g_displayQuit)();
    }
    // The quit ends the process itself; were it ever to return (or to be begun already), returning
    // here would let Qt end the process under the threads.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

void DisplayLoss::install(std::function<void()> quitHere) {
    g_displayQuit = new std::function<void()>(std::move(quitHere));
    g_previousHandler = qInstallMessageHandler(watchForDisplayLoss);
}

bool DisplayLoss::isDisplayLost(const QString& message) {
    // Qt's own words, from its xcb and Wayland platforms.
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

}  // namespace kestrune
