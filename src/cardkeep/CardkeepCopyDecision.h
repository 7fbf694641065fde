#pragma once

#include "cardkeep/CardkeepPlanRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// What the copy does with one planned file, given the project as it is on disk. The copy follows
// it, and the previews and counts show it, so that what is shown is what happens.
struct CardkeepCopyDecision {
    enum class Kind {
        copy,          // written to `path`
        alreadyThere,  // `path` already holds the same bytes under the name the copy would take
        skipped,       // an identical twin (`path`) is in the project and duplicates are skipped
        refused,       // the planner refused a folder name on the way
        failed,        // no name could be had (`error`)
    };
    Kind kind = Kind::copy;
    QString path;
    QString checksum;  // of the identical bytes (alreadyThere, skipped), when the comparison gave one
    std::optional<QString> error;

    // The card file's bytes are in the project already, where it goes or as a twin.
    bool isInProject() const { return kind == Kind::alreadyThere || kind == Kind::skipped; }
};

// The rules:
//  - a duplicate (a file of the same name and size in the project) is skipped only when its bytes
//    are the card file's, and only when duplicates are skipped;
//  - the destination is the planned name, else "_2", "_3"...: the first name that is free, or that
//    already holds the same bytes (then nothing is copied). A name held by another copy is passed over.
class CardkeepCopyDecider {
public:
    struct Comparison {
        bool identical = false;
        QString checksum;
    };
    // Compares a card file with a file in the project, byte for byte.
    using Compare = std::function<Comparison(const QByteArray& source, const QByteArray& other)>;
    // Holds a destination name for this copy; false when another copy holds it.
    using Claim = std::function<bool(const QString& path)>;
    using Release = std::function<void(const QString& path)>;

    // A copy decision keeps the claim on the name it gives to copy into; the caller releases it.
    static CardkeepCopyDecision decide(const CardkeepFileMapping& mapping, bool skipDuplicates, const Compare& compare,
                                       const Claim& claim, const Release& release);

    // The decisions of one whole run, in the copy's order: names given to earlier files are held.
    // Each mapping is marked a duplicate only when an identical twin exists (its path the only twin
    // kept), and its destination becomes the decided one. Reads the files: run off the main thread.
    static QList<CardkeepCopyDecision> decideRun(QList<CardkeepFileMapping>& mappings, bool skipDuplicates);

    // The run's decisions both ways, from one reading of the files: with duplicates skipped
    // (which tell whether a file's bytes are in the project already) and with them copied (which
    // tell the files already in place, never written again). `mappings` are decided for
    // `skipDuplicates`, as decideRun decides them.
    struct BothWays {
        QList<CardkeepCopyDecision> skipping;
        QList<CardkeepCopyDecision> copying;
    };
    static BothWays decideRunBothWays(QList<CardkeepFileMapping>& mappings, bool skipDuplicates);
    // decideRunBothWays's decisions with duplicates skipped.
    static QList<CardkeepCopyDecision> decideRunFindingInProject(QList<CardkeepFileMapping>& mappings,
                                                                 bool skipDuplicates);

    // Plain reads of both files.
    static Comparison compareBytes(const QByteArray& source, const QByteArray& other);

private:
    static QList<CardkeepCopyDecision> decideRun(QList<CardkeepFileMapping>& mappings, bool skipDuplicates,
                                                 const Compare& compare);
};

}  // namespace kestrune
