#pragma once

#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace kestrune::test {

// A thumbnail generator for cache tests: counts its runs, notes their threads, and blocks each run
// until its path is released (or everything is). Paths in `failing` give nothing.
class GatedGenerator {
public:
    using Function = std::function<std::optional<QImage>(const QString&, QSize)>;

    explicit GatedGenerator(bool open = false) : m_open(open) {}

    Function function() {
        return [this](const QString& path, QSize pixels) -> std::optional<QImage> {
            ++m_runs;
            {
                std::unique_lock lock(m_mutex);
                m_threads.insert(QThread::currentThread());
                ++m_waiting;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_open || m_released.contains(path); });
                --m_waiting;
                if (m_failing.contains(path)) return std::nullopt;
            }
            QImage image(pixels, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(int(qHash(path) % 360), 200, 220));
            return image;
        };
    }

    void release(const QString& path) {
        std::lock_guard lock(m_mutex);
        m_released.insert(path);
        m_changed.notify_all();
    }
    void openAll() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void setFailing(const QString& path, bool failing) {
        std::lock_guard lock(m_mutex);
        if (failing) m_failing.insert(path);
        else m_failing.remove(path);
    }
    // Blocks until `count` runs wait at the gate (or five seconds pass).
    bool waitForWaiting(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_waiting >= count; });
    }

    int runs() const { return m_runs; }
    QSet<QThread*> threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::atomic<int> m_runs{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open;
    int m_waiting = 0;
    QSet<QString> m_released;
    QSet<QString> m_failing;
    QSet<QThread*> m_threads;
};

}  // namespace kestrune::test
