#pragma once

#include "RawClientFixture.h"

#include "core/JobRequest.h"
#include "intake/StockMetadataCache.h"
#include "jobserver/JobServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kestrune::test {

// A job server of its own on an ephemeral loopback port, with a clock the test moves.
class JobServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<RawClient> connect() const { return std::make_unique<RawClient>(port); }
    // One request on a fresh connection.
    RawResponse send(const std::string& request) const;
    void advanceClock(double seconds) { clockSeconds = clockSeconds + seconds; }

    static JobRequest makeJob(const QString& projectPath, NLEType editor = NLEType::premiere);
    static std::string jobBody(const JobRequest& job) { return toJson(job).dump(); }

    std::atomic<double> clockSeconds{5000.0};
    // Runs at every read of the clock, on the reading thread; a test may set it before SetUp().
    std::function<void()> onClockRead;
    ConnectionLimits limits;  // a test may change it before SetUp()
    StockMetadataCache cache;
    std::unique_ptr<JobServer> server;
    std::uint16_t port = 0;
};

}  // namespace kestrune::test
