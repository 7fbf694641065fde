/*
 * Fills a job server in this process with jobs of a project other than the active one, then
 * measures it in two ways. First one client polls it one request at a time, and the same client
 * code times nginx's static file as a reference. Then, in several rounds, a second thread
 * pipelines polls on one connection while the calling thread times /health on another. Both parts
 * use a blocking client that keeps its connection open, and the results go to the console and to
 * the caller's figures.
 */
#include "PendingJobsLatency.h"

#include "Nginx.h"

#include "jobserver/JobServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace kestrune;

namespace {

constexpr int kPendingJobs = 20'000;
constexpr int kPolls = 2'000;
constexpr int kPipelinedPolls = 200;
constexpr int kPipelineRounds = 5;
constexpr double kTargetPollMedianMs = 0.1;
constexpr double kTargetHealthMaxMs = 10.0;
const QString kActiveProject = QStringLiteral("/Projects/Bench/Bench.prproj");
const QString kOtherProject = QStringLiteral("/Projects/Other/Other.prproj");

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A keep-alive client that reads whole responses (framed by Content-Length).
class Client {
public:
    // A failed connect is not reported here but leaves m_fd at -1, so check ok() before the first
    // request.
    explicit Client(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }

    // A blocking send may still take only part of the bytes, so it repeats from where it stopped.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that would end the
    // process.
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += std::size_t(n);
        }
        return true;
    }

    // One whole response; false on a closed connection.
    bool readResponse() {
        for (;;) {
            const std::size_t headEnd = m_buffer.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                std::size_t length = 0;
                // The search covers the whole buffer, so a match beyond headEnd may belong to a
                // body or to a later response and is ignored. The 16 skips "Content-Length: " with
                // its space.
                const std::size_t field = m_buffer.find("Content-Length: ");
                if (field != std::string::npos && field < headEnd) length = std::stoul(m_buffer.substr(field + 16));
                if (m_buffer.size() >= headEnd + 4 + length) {
                    m_buffer.erase(0, headEnd + 4 + length);
                    return true;
                }
            }
            char chunk[65536];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    std::optional<double> timed(const std::string& request) {
        const auto start = Clock::now();
        if (!send(request) || !readResponse()) return std::nullopt;
        return millisecondsSince(start);
    }

private:
    int m_fd = -1;
    std::string m_buffer;
};

std::string get(const char* target) { return std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

struct Summary {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Takes a copy because it sorts. With 2,000 values the median is index 1000, the upper of the two
// middle ones, and p99 is index 1980. No values give all zeros.
Summary summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)], values.back()};
}

// Uses one connection for all requests, each sent after the previous answer, so neither connecting
// nor queueing behind its own requests enters the times. One failure discards the whole series.
std::optional<Summary> timedRequests(quint16 port, const char* target) {
    Client client(port);
    if (!client.ok()) return std::nullopt;
    std::vector<double> times;
    for (int i = 0; i < kPolls; ++i) {
        const auto took = client.timed(get(target));
        if (!took) return std::nullopt;
        times.push_back(*took);
    }
    return summarise(times);
}

}  // namespace

bool runPendingJobsLatency(const QString& nginxBinary, kestrune::bench::Figures& figures) {
    JobServer server;
    const auto port = server.start(0);
    if (!port) {
        std::fprintf(stderr, "pending jobs: the job server did not start\n");
        return false;
    }
    for (int i = 0; i < kPendingJobs; ++i) {
        JobRequest job;
        job.id = QUuid::createUuid();
        job.projectPath = kOtherProject;
        job.finderTargetDir = QStringLiteral("/Projects/Other/Audio");
        job.premiereBinPath = QStringLiteral("Audio");
        job.files = {QStringLiteral("/Projects/Other/Audio/a.wav")};
        server.addJob(job);
    }
    server.updateActiveProject(kActiveProject);  // fresh for 10 s, and no job of its project waits

    const auto polls = timedRequests(*port, "/jobs/next");
    std::optional<Summary> reference;
    {
        // The block ends nginx before the pipelined rounds, so it does not compete with them for
        // the processor. reference stays empty if nginx is not ready or drops a request.
        Nginx nginx(nginxBinary, 1);
        if (nginx.ready()) reference = timedRequests(nginx.port(), "/health");
    }
    if (!polls || !reference) {
        std::fprintf(stderr, "pending jobs: %s did not answer every request\n", polls ? "nginx" : "the job server");
        return false;
    }
    std::printf("%d pending jobs of another project, %d polls on one connection:\n", kPendingJobs, kPolls);
    std::printf("  GET /jobs/next          median %.4f ms   p99 %.4f ms   max %.3f ms\n", polls->median, polls->p99,
                polls->max);
    std::printf("  nginx GET /health       median %.4f ms   p99 %.4f ms   (reference, same client)\n",
                reference->median, reference->p99);
    figures.below("pending_poll_median_ms", polls->median, kTargetPollMedianMs, false, 4);
    figures.note("pending_ratio_poll_median_to_nginx", polls->median / reference->median);

    std::string pipeline;
    for (int i = 0; i < kPipelinedPolls; ++i) pipeline += get("/jobs/next");
    double worst = 0;
    std::vector<double> maxima;
    for (int round = 0; round < kPipelineRounds; ++round) {
        // Each round opens new connections, so no unread response carries over from the one
        // before.
        Client polling(*port);
        Client other(*port);
        if (!polling.ok() || !other.ok()) {
            std::fprintf(stderr, "pending jobs: cannot connect\n");
            return false;
        }
        std::atomic<bool> done{false};
        // Captures locals by reference, so it must be joined before they go out of scope. done is
        // set even when a read fails, since the loop below waits for it; a failed send shows up as
        // a failed read.
        std::thread poller([&] {
            polling.send(pipeline);
            for (int i = 0; i < kPipelinedPolls; ++i)
                if (!polling.readResponse()) break;
            done = true;
        });
        std::vector<double> times;
        while (!done) {
            const auto took = other.timed(get("/health"));
            // Leaves the loop instead of returning, because destroying a thread that has not been
            // joined would terminate the program.
            if (!took) break;
            times.push_back(*took);
        }
        poller.join();
        maxima.push_back(summarise(times).max);
        // The target applies to the slowest request of all rounds, so a single slow round decides
        // the figure. A round without samples adds 0.
        worst = std::max(worst, maxima.back());
    }
    std::printf("another client's GET /health during %d pipelined polls, %d rounds:\n", kPipelinedPolls,
                kPipelineRounds);
    std::printf("  max per round:");
    for (double m : maxima) std::printf(" %.3f", m);
    std::printf(" ms\n");
    figures.below("pending_pipelined_other_health_max_ms", worst, kTargetHealthMaxMs, false, 3);
    return true;
}
