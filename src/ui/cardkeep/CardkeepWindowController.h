#pragma once

#include "platform/ExternalVolume.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kestrune {

// The card-offload window: titled, 720 x 620, at least 650 x 550, centred. At most one is open;
// shared() is the open one, cleared when its window closes.
class CardkeepWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 620;
    static constexpr int kMinimumWidth = 650;
    static constexpr int kMinimumHeight = 550;
    static constexpr char kTitle[] = "Cardkeep";

    static CardkeepWindowController* shared() { return s_shared; }

    explicit CardkeepWindowController(std::optional<ExternalVolume> initialVolume);
    ~CardkeepWindowController() override;

    QWidget* window() const { return m_window; }
    void show();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static inline CardkeepWindowController* s_shared = nullptr;
    QPointer<QWidget> m_window;
};

}  // namespace kestrune
