#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kestrune {

// One running program per user and application folder. The first instance listens on a local
// socket whose name holds a hash of the application folder's path (so programs started with other
// homes, like tests, never meet); a later one asks it to show its popover and then steps aside.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,    // this process serves; showRequested() reports later launches
        secondary,  // another instance runs and was asked to show itself
        unchecked,  // the socket could not be set up; the program runs without the check
    };

    static constexpr char kShowMessage[] = "show\n";
    static constexpr char kAcknowledgement[] = "ok\n";
    static constexpr int kTimeoutMs = 3000;

    explicit SingleInstance(QString applicationFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: in $XDG_RUNTIME_DIR when there is one, else in the temporary folder.
    static QString serverName(const QString& applicationFolder);

    Role claim();
    Role role() const { return m_role; }
    // The program is ending: it no longer answers, so a start from now on serves by itself
    // instead of asking this one to show its popover.
    void release();

signals:
    void showRequested();

private:
    bool askRunningInstance() const;

    QString m_name;
    Role m_role = Role::unchecked;
    QLocalServer* m_server = nullptr;
};

}  // namespace kestrune
