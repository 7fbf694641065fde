/*
 * Makes test media and archives with command-line tools and runs a strategy to its answer. The
 * makers go through runTool(), which records a test failure itself, so callers just check for an
 * empty path or false. ffmpeg and python3 must be installed.
 */
#include "ClassifyFixture.h"

#include "support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace kestrune::test {

namespace {

bool runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that could not be started makes waitForFinished() return false, so it fails here
    // just like a time-out, a crash or an exit code other than 0.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

}  // namespace

QString makeMedia(const QString& path, const QStringList& inputArguments) {
    // With -y an existing file is overwritten, and -nostdin keeps ffmpeg from reading input, so it
    // does not stop to ask.
    QStringList arguments = {"-v", "error", "-y", "-nostdin"};
    arguments << inputArguments << path;
    return runTool("ffmpeg", arguments) ? path : QString();
}

QString makeWav(const QString& path, int seconds) {
    return makeMedia(path, {"-f", "lavfi", "-i",
                            QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds),
                            "-ac", "1", "-c:a", "pcm_u8"});
}

bool makeZips(const std::vector<std::pair<QString, QStringList>>& archives) {
    QJsonArray list;
    for (const auto& [path, entries] : archives)
        list.append(QJsonArray{path, QJsonArray::fromStringList(entries)});
    const QString script = QStringLiteral(
        "import json, sys, zipfile\n"
        "for path, names in json.loads(sys.argv[1]):\n"
        "    with zipfile.ZipFile(path, 'w') as archive:\n"
        "        for name in names:\n"
        "            archive.writestr(name, b'x')\n");
    return runTool("python3", {"-c", script, QString::fromUtf8(QJsonDocument(list).toJson())});
}

AssetType classifyNow(ClassificationStrategy& strategy, const QString& path,
                      const std::optional<DownloadMetadata>& metadata, const std::optional<QString>& originUrl) {
    QObject receiver;
    std::optional<AssetType> answer;
    bool onMainThread = false;
    strategy.classify(path, std::nullopt, metadata, originUrl, &receiver, [&](AssetType type) {
        answer = type;
        onMainThread = QThread::currentThread() == receiver.thread();
    });
    // An answer that is already here came from inside classify(), but completions have to arrive
    // later, from the event loop.
    EXPECT_FALSE(answer.has_value()) << "answered synchronously";
    EXPECT_TRUE(waitFor([&] { return answer.has_value(); }, 60'000));
    EXPECT_TRUE(onMainThread);
    return answer.value_or(AssetType::unknown);
}

}  // namespace kestrune::test
