// Times resolveTarget in a project whose main folder holds 1,000 sibling folders, one of which
// matches, and prints the median. Fails when the median reaches 5 ms.
#include "common/BenchSupport.h"
#include "projects/PathResolver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kSiblings = 1000;
constexpr int kRuns = 301;
constexpr double kLimitMs = 5.0;

double medianMs(const PathResolver& resolver, const ProjectInfo& project, AssetType type, const QString& sub) {
    std::vector<double> times;
    times.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = resolver.resolveTarget(project, type, sub, MusicMode::mood, std::nullopt);
        const auto end = std::chrono::steady_clock::now();
        if (!result) {
            std::fprintf(stderr, "resolveTarget failed: %s\n", qPrintable(result.error().message()));
            std::exit(2);
        }
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const QString job = dir.path() + "/Projects/Job";
    QDir().mkpath(job);
    for (int i = 0; i < kSiblings - 1; ++i) QDir().mkpath(job + QString("/Take %1").arg(i, 4, 10, QChar('0')));
    QDir().mkpath(job + "/05_Footage");
    QFile(job + "/Edit.prproj").open(QIODevice::WriteOnly);

    const PathResolver resolver([] { return DeployConfig{}; });
    const ProjectInfo project{QUuid::createUuid(), "Edit", dir.path() + "/Projects", job + "/Edit.prproj", 0};

    const double footage = medianMs(resolver, project, AssetType::footage, {});
    bench::Figures figures("path_resolver");
    figures.note("sibling_folders", kSiblings, 0);
    figures.below("resolve_footage_median_ms", footage, kLimitMs, false, 3);
    return figures.exitCode();
}
