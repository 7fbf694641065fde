#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// Finds the programs the program starts.
class ExecutableSearch {
public:
    // Where python3 usually lies; looked at before PATH.
    static QStringList python3Candidates() { return {"/usr/bin/python3", "/usr/local/bin/python3"}; }

    // The first of `candidates` that is an executable file; nothing when none is.
    static std::optional<QString> firstExecutable(const QStringList& candidates);

    // The first executable of `candidates`, else `name` on PATH; empty when neither has it.
    static QString find(const QString& name, const QStringList& candidates);
};

}  // namespace kestrune
