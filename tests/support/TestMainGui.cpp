#include "platform/ProgramThreads.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

QtMessageHandler g_nextHandler = nullptr;

// Qt only warns when a view builds its layouts wrongly (a layout added twice, a second layout on a
// widget) and then goes on: the test that built that view fails.
void failOnLayoutWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        (message.startsWith(u"QLayout") || message.startsWith(u"QBoxLayout") || message.startsWith(u"QWidget::setLayout")))
        ADD_FAILURE() << "Qt: " << message.toStdString();
    if (g_nextHandler) g_nextHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    kestrune::test::prepareProcessEnvironment();
    g_nextHandler = qInstallMessageHandler(failOnLayoutWarnings);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // The threads pools keep end here, as at the program's end, before the libraries' exit
    // handlers run: OpenSSL's frees a thread's state only while that thread is still alive.
    (void)kestrune::ProgramThreads::endAll(QDeadlineTimer(10'000));
    return failed;
}
