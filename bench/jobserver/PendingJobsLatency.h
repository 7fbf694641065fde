#pragma once

#include "common/BenchSupport.h"

#include <QString>

// Latency of the job server while a large table of another project's jobs waits: single polls
// (next to nginx's static /health on the same client) and another client's /health while one
// client pipelines a long run of polls. Adds its figures; false when something failed to run.
bool runPendingJobsLatency(const QString& nginx, kestrune::bench::Figures& figures);
