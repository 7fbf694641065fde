#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDBusConnection>
#include <QString>

#include <optional>

namespace kestrune {

// The file managers' "Deploy folder structure" command: works out the folder meant, asks the
// running program to lay out the folder template in it, and tells the user how that went, in the
// program's interface language. Paths stay the bytes the file manager gave, up to the program: a
// folder whose name is not UTF-8 (an old archive's Latin-1 "Café") has no text that names it.
class FinderAction {
public:
    enum ExitCode { deployed = 0, failed = 1, notAnswered = 2, badUsage = 64 };

    static constexpr int kCallTimeoutMs = 30000;
    static constexpr int kBannerWaitMs = 5000;
    static constexpr char kTitle[] = "Kestrune";
    // The program's answers besides the number of folders made.
    static constexpr char kInvalidTargetError[] = "com.kestrune.Error.InvalidTarget";
    static constexpr char kNotAFolderError[] = "com.kestrune.Error.NotAFolder";

    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QByteArray workingFolder;  // relative paths are taken against it
        QString programPath;    // named in the start line of the log
        int callTimeoutMs = kCallTimeoutMs;
        int bannerWaitMs = kBannerWaitMs;
    };

    explicit FinderAction(Options options);

    // `arguments` without the program name, as the bytes of argv: "--selected [--] [PATH...]",
    // "--current [--] [DIR or file URI]", or nothing (the current folder). After "--" every
    // argument is a path.
    int run(const QByteArrayList& arguments);

private:
    int deploy(const QByteArray& path);
    void showBanner(const QString& message);
    QByteArray absolute(const QByteArray& path) const;
    // A plain path, or a local file URI's path; nothing for anything else.
    std::optional<QByteArray> pathOf(const QByteArray& argument) const;

    Options m_options;
};

}  // namespace kestrune
