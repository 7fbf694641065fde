/*
 * Builds a server around the fixture's own clock, cache and limits, starts it, and sends it single
 * requests. Anything the server copies at construction must be set before SetUp().
 */
#include "JobServerFixture.h"

namespace kestrune::test {

void JobServerFixture::SetUp() {
    JobServer::Dependencies dependencies;
    dependencies.clock = [this] {
        if (onClockRead) onClockRead();
        return clockSeconds.load();
    };
    dependencies.stockMetadata = &cache;
    dependencies.limits = limits;
    server = std::make_unique<JobServer>(std::move(dependencies));
    // Port 0 lets the system pick a free port; the result holds the one actually bound.
    auto started = server->start(0);
    ASSERT_TRUE(started.ok()) << started.error().message();
    port = *started;
    ASSERT_NE(port, 0);
}

// The server goes first, while the clock, cache and any settings it points to still exist.
void JobServerFixture::TearDown() { server.reset(); }

RawResponse JobServerFixture::send(const std::string& request) const {
    RawClient client(port);
    EXPECT_TRUE(client.connected());
    auto response = client.request(request);
    EXPECT_TRUE(response.has_value()) << "no answer to: " << request.substr(0, 80);
    // A missing answer is recorded as a failure and replaced by an empty response, so callers can
    // go on checking fields.
    return response.value_or(RawResponse{});
}

JobRequest JobServerFixture::makeJob(const QString& projectPath, NLEType editor) {
    JobRequest job;
    job.id = QUuid::createUuid();
    job.projectPath = projectPath;
    job.finderTargetDir = QStringLiteral("/Projects/Film/Audio/Music");
    job.premiereBinPath = QStringLiteral("Audio/Music");
    job.files = {QStringLiteral("/Projects/Film/Audio/Music/song.mp3")};
    job.createdAt = 1700000000.5;
    job.nleType = editor;
    return job;
}

}  // namespace kestrune::test
