#include "platform/ProgramThreads.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    kestrune::test::prepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    // The threads pools keep end here, as at the program's end, before the libraries' exit
    // handlers run: OpenSSL's frees a thread's state only while that thread is still alive.
    (void)kestrune::ProgramThreads::endAll(QDeadlineTimer(10'000));
    return failed;
}
