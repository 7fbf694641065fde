#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kestrune::test {

// The warnings the program logs while the object lives (one at a time).
class LoggedWarnings {
public:
    LoggedWarnings() {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) s_lines.append(text);
        });
    }
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

}  // namespace kestrune::test
