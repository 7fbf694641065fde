/*
 * Pins the JSON that carries a job out and its result back. Jobs go through toJsonBytes and
 * jobRequestFromJsonBytes, while the reader's rules are tried by editing one key at a time in a
 * hand-written job. A separate check, checkJobPathsTravel, decides whether a job's paths can be
 * expressed in UTF-8 at all. Results are only read here, from literal text, so those cases do not
 * depend on any writer.
 */
#include "core/JobRequest.h"
#include "core/JobResult.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

// Leaves syncId, assetType, nleType and pendingHashes untouched, so tests can use it both as the
// plain case and as a base to add to.
JobRequest sampleJob() {
    JobRequest job;
    job.id = *uuidFromString("6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    job.projectPath = "/Work/Show/Show.prproj";
    job.finderTargetDir = "/Work/Show/Audio/Music";
    job.premiereBinPath = "Audio/Music";
    // The names hold a quote, a non-ASCII letter and a single backslash before b. Written
    // unescaped, that backslash and b would be read back as a backspace character.
    job.files = {"/Work/Show/Audio/Music/Track \"1\".wav", "/Work/Show/Audio/Music/Müller\\b.mp3"};
    job.createdAt = 1718700000.25;
    return job;
}

// A complete posted job; each case below edits one key.
Json postedJob() {
    // Holds just the six keys the reader insists on, with a lower-case id and a whole-number
    // createdAt.
    return Json::parse(R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","projectPath":"/p/Show.prproj",
        "finderTargetDir":"/p/Audio","premiereBinPath":"Audio","files":["/p/Audio/a.wav"],"createdAt":1718700000})");
}

}  // namespace

TEST(JobRequest, RoundTrips) {
    JobRequest plain = sampleJob();
    JobRequest sync = sampleJob();
    sync.syncId = QUuid::createUuid();
    sync.pendingHashes = {"h1", "h2"};
    JobRequest resolve = sampleJob();
    resolve.projectPath = "/resolve-project/Show";
    resolve.assetType = "Music";
    resolve.nleType = NLEType::resolve;

    for (const JobRequest& job : {plain, sync, resolve}) {
        const auto back = jobRequestFromJsonBytes(toJsonBytes(job));
        // Has to stop the test on failure, since the lines below dereference the result.
        ASSERT_TRUE(back) << back.error().toStdString();
        EXPECT_EQ(back->id, job.id);
        EXPECT_EQ(back->projectPath, job.projectPath);
        EXPECT_EQ(back->finderTargetDir, job.finderTargetDir);
        EXPECT_EQ(back->premiereBinPath, job.premiereBinPath);
        EXPECT_EQ(back->files, job.files);
        EXPECT_EQ(back->createdAt, job.createdAt);
        EXPECT_EQ(back->syncId, job.syncId);
        EXPECT_EQ(back->pendingHashes, job.pendingHashes);
        EXPECT_EQ(back->assetType, job.assetType);
        EXPECT_EQ(back->nleType, job.nleType);
    }
}

TEST(JobRequest, WrittenFormLeavesOutAbsentValues) {
    const QByteArray bytes = toJsonBytes(sampleJob());
    EXPECT_FALSE(bytes.contains('\n'));
    // Looks for a quote, a colon and a space in a row; no value in the sample contains that
    // sequence, so a match could only come from spacing between key and value.
    EXPECT_FALSE(bytes.contains("\": ")) << "compact";
    const Json json = parseJson(bytes);
    EXPECT_FALSE(json.contains("syncId"));
    EXPECT_FALSE(json.contains("assetType"));
    // Unlike the optional values above, an empty hash list is still written, as [].
    EXPECT_EQ(json["pendingHashes"], Json::array());
    EXPECT_EQ(json["nleType"], "premiere");
    // The sample's id was parsed from lower case; the written form is upper case regardless.
    EXPECT_EQ(json["id"], "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    EXPECT_TRUE(json["createdAt"].is_number());

    JobRequest sync = sampleJob();
    sync.syncId = *uuidFromString("a0a0a0a0-b1b1-c2c2-d3d3-e4e4e4e4e4e4");
    EXPECT_EQ(toJson(sync)["syncId"], "A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E4");
}

TEST(JobRequest, ReaderCases) {
    struct Case { const char* what; std::function<void(Json&)> edit; bool readable; };
    // A null counts as absent for the optional syncId and nleType but is refused for a required
    // key such as projectPath. An optional key that is present with a bad value makes the whole
    // job unreadable instead of falling back to the default, and nleType is matched with case, so
    // "Resolve" fails where "resolve" is accepted. assetType takes any text, and unknown keys are
    // ignored.
    const Case cases[] = {
        {"complete", [](Json&) {}, true},
        {"no id", [](Json& j) { j.erase("id"); }, false},
        {"no projectPath", [](Json& j) { j.erase("projectPath"); }, false},
        {"no finderTargetDir", [](Json& j) { j.erase("finderTargetDir"); }, false},
        {"no premiereBinPath", [](Json& j) { j.erase("premiereBinPath"); }, false},
        {"no files", [](Json& j) { j.erase("files"); }, false},
        {"no createdAt", [](Json& j) { j.erase("createdAt"); }, false},
        {"null projectPath", [](Json& j) { j["projectPath"] = nullptr; }, false},
        {"files not strings", [](Json& j) { j["files"] = Json::array({1}); }, false},
        {"createdAt as text", [](Json& j) { j["createdAt"] = "1718700000"; }, false},
        {"id not a uuid", [](Json& j) { j["id"] = "job-1"; }, false},
        {"bad syncId", [](Json& j) { j["syncId"] = "not-a-uuid"; }, false},
        {"null syncId", [](Json& j) { j["syncId"] = nullptr; }, true},
        {"nleType avid", [](Json& j) { j["nleType"] = "avid"; }, false},
        {"nleType Resolve", [](Json& j) { j["nleType"] = "Resolve"; }, false},
        {"nleType number", [](Json& j) { j["nleType"] = 1; }, false},
        {"null nleType", [](Json& j) { j["nleType"] = nullptr; }, true},
        {"pendingHashes not array", [](Json& j) { j["pendingHashes"] = "h"; }, false},
        {"assetType any text", [](Json& j) { j["assetType"] = "Whatever"; }, true},
        {"unknown key", [](Json& j) { j["extra"] = Json::object(); }, true},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        Json json = postedJob();
        c.edit(json);
        const auto job = jobRequestFromJson(json);
        EXPECT_EQ(job.ok(), c.readable) << c.what;
        if (!job.ok()) EXPECT_FALSE(job.error().isEmpty()) << c.what;
    }
    // The first body is cut off mid-object; the second is valid JSON but not an object.
    EXPECT_FALSE(jobRequestFromJsonBytes("{\"id\":"));
    EXPECT_FALSE(jobRequestFromJsonBytes("[]"));
}

TEST(JobRequest, ReaderDefaultsAndLowerCaseIds) {
    const auto job = jobRequestFromJson(postedJob());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->nleType, NLEType::premiere);
    EXPECT_TRUE(job->pendingHashes.isEmpty());
    EXPECT_FALSE(job->syncId);
    EXPECT_FALSE(job->assetType);
    EXPECT_EQ(job->createdAt, 1718700000.0);
    // A peer's lower-case id is the same job as the upper-case one we write.
    EXPECT_EQ(job->id, *uuidFromString("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    // A list that was missing on reading comes out as an empty array when the job is written
    // again.
    EXPECT_EQ(toJson(*job)["pendingHashes"], OrderedJson::array());

    Json resolve = postedJob();
    resolve["nleType"] = "resolve";
    resolve["syncId"] = "a0a0a0a0-b1b1-c2c2-d3d3-e4e4e4e4e4e4";
    EXPECT_EQ(jobRequestFromJson(resolve)->nleType, NLEType::resolve);
    EXPECT_EQ(uuidToString(*jobRequestFromJson(resolve)->syncId), "A0A0A0A0-B1B1-C2C2-D3D3-E4E4E4E4E4E4");
}

TEST(JobRequest, PathsThatWereNotUtf8CannotTravel) {
    EXPECT_TRUE(checkJobPathsTravel(sampleJob()));

    // How Qt decodes a file name holding the byte 0xFF.
    const QString undecodable = QString::fromUtf8("/Work/Show/Audio/bad\xff.wav");
    // Guards the premise: the bad byte must really have become the replacement character, or the
    // refusal below would prove nothing.
    ASSERT_TRUE(undecodable.contains(QChar::ReplacementCharacter));
    JobRequest job = sampleJob();
    job.files.append(undecodable);
    const auto status = checkJobPathsTravel(job);
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().contains("not valid UTF-8"));

    JobRequest loneSurrogate = sampleJob();
    // A high surrogate with no partner has no UTF-8 form. Placing it in finderTargetDir shows that
    // the check covers more than the file list.
    loneSurrogate.finderTargetDir = QString("/Work/") + QChar(0xD800);
    EXPECT_FALSE(checkJobPathsTravel(loneSurrogate));

    JobRequest emoji = sampleJob();
    // These four bytes are U+1F3B5, which a QString holds as the pair D83C DFB5. The check must
    // therefore refuse only unpaired surrogates, not every surrogate it meets.
    emoji.files = {QString::fromUtf8("/Work/\xF0\x9F\x8E\xB5 theme.wav")};
    EXPECT_TRUE(checkJobPathsTravel(emoji));
}

TEST(JobResult, ReadsHandWrittenJson) {
    const auto full = jobResultFromJsonBytes(R"({"jobId":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","success":false,
        "importedFiles":["/a.wav"],"failedFiles":["/b.wav"],"error":"Bin missing","alreadyImported":["/c.wav"],
        "extra":42})");
    ASSERT_TRUE(full) << full.error().toStdString();
    EXPECT_EQ(full->jobId, *uuidFromString("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    EXPECT_FALSE(full->success);
    EXPECT_EQ(full->importedFiles, QStringList{"/a.wav"});
    EXPECT_EQ(full->failedFiles, QStringList{"/b.wav"});
    EXPECT_EQ(full->error, "Bin missing");
    EXPECT_EQ(full->alreadyImported, QStringList{"/c.wav"});

    const auto minimal = jobResultFromJsonBytes(
        R"({"jobId":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","success":true,"importedFiles":[],"failedFiles":[],"error":null})");
    ASSERT_TRUE(minimal);
    EXPECT_TRUE(minimal->success);
    // A null error reads as no error, and the missing alreadyImported below stays unset, which is
    // distinct from an empty list.
    EXPECT_FALSE(minimal->error);
    EXPECT_FALSE(minimal->alreadyImported);

    // Both file lists are required even when success is true, and null does not stand in for an
    // empty one. alreadyImported may be missing, but if present it has to be an array.
    const char* unreadable[] = {
        R"({"jobId":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","success":true,"importedFiles":[]})",
        R"({"success":true,"importedFiles":[],"failedFiles":[]})",
        R"({"jobId":"x","success":true,"importedFiles":[],"failedFiles":[]})",
        R"({"jobId":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","success":"yes","importedFiles":[],"failedFiles":[]})",
        R"({"jobId":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","success":true,"importedFiles":null,"failedFiles":[]})",
        R"({"jobId":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","success":true,"importedFiles":[],"failedFiles":[],"alreadyImported":"/c"})",
        R"(not json)",
    };
    for (const char* body : unreadable) EXPECT_FALSE(jobResultFromJsonBytes(body)) << body;
}
