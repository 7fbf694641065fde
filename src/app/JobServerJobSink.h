#pragma once

#include "intake/JobSink.h"
#include "jobserver/JobServer.h"

namespace kestrune {

// Placement's import jobs go into the job server's pending tables, where the editors fetch them.
class JobServerJobSink : public JobSink {
public:
    explicit JobServerJobSink(JobServer& server) : m_server(server) {}
    void addJob(const JobRequest& job) override { m_server.addJob(job); }

private:
    JobServer& m_server;
};

}  // namespace kestrune
