#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDir().mkpath(kestrune::Paths::applicationSupport());
    std::printf("%s\n", qPrintable(kestrune::Paths::applicationSupport()));
    return 0;
}
