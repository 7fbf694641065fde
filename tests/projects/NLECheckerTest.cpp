/*
 * Starts processes under chosen names and checks which editors the checker reports. The first test
 * uses the checker's default process source; the second passes in a function that returns only
 * selected processes, so other programs on the machine cannot sway the result.
 */
#include "ProcessFixture.h"
#include "projects/NLEChecker.h"
#include "projects/ResolveNLEChecker.h"

#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

TEST(NLEChecker, FindsAStartedResolve) {
    NamedProcess resolve("resolve");
    const NLEChecker checker;
    EXPECT_TRUE(checker.isRunning(NLEType::resolve));
    EXPECT_TRUE(checker.isAnyNLERunning());
    EXPECT_TRUE(checker.runningNLEs().contains(NLEType::resolve));
    EXPECT_FALSE(checker.isRunning(NLEType::premiere));
    checker.bringToFront(NLEType::resolve);  // best effort; must simply not fail without a desktop

    // Asked from several threads at once, as the Downloads watcher does.
    QList<QFuture<bool>> answers;
    for (int i = 0; i < 8; ++i) answers.append(QtConcurrent::run([&checker] { return checker.isAnyNLERunning(); }));
    // result() blocks until its thread has finished, so no thread still holds the reference to
    // checker when the test ends.
    for (auto& answer : answers) EXPECT_TRUE(answer.result());
}

TEST(NLEChecker, NamesMustMatchWhole) {
    NamedProcess resolve("resolve");
    NamedProcess resolved("systemd-resolved");
    NamedProcess longer("resolve-helper");

    const NLEChecker onlyLookalikes([&] { return runningAmong({&resolved, &longer}); });
    EXPECT_FALSE(onlyLookalikes.isRunning(NLEType::resolve));
    EXPECT_FALSE(onlyLookalikes.isAnyNLERunning());
    EXPECT_TRUE(onlyLookalikes.runningNLEs().isEmpty());

    const NLEChecker withResolve([&] { return runningAmong({&resolved, &resolve}); });
    EXPECT_TRUE(withResolve.isRunning(NLEType::resolve));

    // The same checker must change its answer, so it has to ask for the process list again rather
    // than keep the first one.
    resolve.stop();
    EXPECT_FALSE(withResolve.isRunning(NLEType::resolve));
    EXPECT_FALSE(ResolveNLEChecker::matches({1, "Resolve"}));
}
