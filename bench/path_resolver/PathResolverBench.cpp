// Times the placement and prints the medians, in two projects: footage in one whose main folder
// holds 1,000 sibling folders, one of which matches; and a graphic in a large shoot whose footage
// folder holds 400 days of three cameras each, where the search descends through all of them (no
// graphics folder yet). Fails when either median reaches 5 ms.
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
constexpr int kDays = 400;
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

ProjectInfo projectIn(const QString& root, const QString& folder) {
    const QString job = root + "/" + folder;
    QDir().mkpath(job);
    QFile(job + "/Edit.prproj").open(QIODevice::WriteOnly);
    return {QUuid::createUuid(), "Edit", root, job + "/Edit.prproj", 0};
}

}  // namespace

int main() {
    QTemporaryDir dir;
    const QString root = dir.path() + "/Projects";

    const ProjectInfo siblings = projectIn(root, "Job");
    for (int i = 0; i < kSiblings - 1; ++i) QDir().mkpath(root + QString("/Job/Take %1").arg(i, 4, 10, QChar('0')));
    QDir().mkpath(root + "/Job/05_Footage");

    const ProjectInfo shoot = projectIn(root, "Shoot");
    for (int day = 0; day < kDays; ++day)
        for (const char* camera : {"A001", "B001", "C001"})
            QDir().mkpath(root + QString("/Shoot/02_Footage/Day %1/%2").arg(day).arg(camera));

    const PathResolver resolver([] { return DeployConfig{}; });
    const double footage = medianMs(resolver, siblings, AssetType::footage, {});
    // Planned, not made: every round searches the whole shoot for a graphics folder.
    std::vector<double> graphics;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = resolver.findTargetFolder(shoot, AssetType::graphic, MusicMode::mood, std::nullopt);
        const auto end = std::chrono::steady_clock::now();
        if (!result || !result->endsWith("/Shoot/04_Graphics")) {
            std::fprintf(stderr, "the graphic's folder: %s\n", result ? qPrintable(*result) : "none");
            return 2;
        }
        graphics.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }

    bench::Figures figures("path_resolver");
    figures.note("sibling_folders", kSiblings, 0);
    figures.note("shoot_day_folders", kDays, 0);
    figures.below("resolve_footage_median_ms", footage, kLimitMs, false, 3);
    figures.below("resolve_graphic_large_shoot_median_ms", bench::median(graphics), kLimitMs, false, 3);
    return figures.exitCode();
}
