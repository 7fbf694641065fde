#pragma once

#include "core/JobRequest.h"

namespace kestrune {

// Where placement hands its import jobs: the job server's pending tables in the program.
class JobSink {
public:
    virtual ~JobSink() = default;
    // Safe from any thread.
    virtual void addJob(const JobRequest& job) = 0;
};

}  // namespace kestrune
