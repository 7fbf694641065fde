#pragma once

#include <QObject>
#include <QSet>

class QWidget;

namespace kestrune {

// The program is a tray program ("accessory") until a titled window of its own is up, then an
// ordinary one ("regular") until the last such window closes. Linux desktops show a taskbar entry
// for any titled window anyway, so the policy is kept as state for the parts that ask for it.
class ActivationPolicyManager : public QObject {
    Q_OBJECT
public:
    enum class Policy { regular = 0, accessory = 1 };

    static ActivationPolicyManager& shared();
    ActivationPolicyManager() = default;
    ~ActivationPolicyManager() override;

    // Watches every window of the application from now on.
    void setupWindowTracking();
    Policy policy() const { return m_policy; }
    void setPolicy(Policy policy);
    int trackedWindowCount() const { return int(m_trackedWindows.size()); }

signals:
    void policyChanged(kestrune::ActivationPolicyManager::Policy policy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isTitled(const QWidget* window);
    void windowDidShow(const QObject* window);
    void windowDidClose(const QObject* window);

    bool m_tracking = false;
    Policy m_policy = Policy::accessory;
    QSet<const QObject*> m_trackedWindows;  // identities only, never dereferenced
};

}  // namespace kestrune
