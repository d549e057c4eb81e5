#pragma once
// The busy overlay (a ring with a text, blocking input to the window) and the 2-second notifications.

#include <QString>

namespace larkvale::ui {

class Loading {
public:
    enum class Kind { None, Busy, Success, Info, Error };

    // One flow's busy state. The ring shows while any flow holds one; each flow ends only its own (release() or
    // destruction), so a flow that finishes early never uncovers the window under another one still running.
    class Busy {
    public:
        Busy() = default;
        Busy(Busy &&other) noexcept : m_id(other.m_id) { other.m_id = 0; }
        Busy &operator=(Busy &&other) noexcept;
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;
        ~Busy() { release(); }

        void release();
        bool active() const { return m_id != 0; }

    private:
        friend class Loading;
        explicit Busy(int id) : m_id(id) {}
        int m_id = 0;
    };

    // Busy ring with `text` (the newest busy flow's text shows); the window takes no input while any is held.
    [[nodiscard]] static Busy show(const QString &text = {});
    // Notifications cover the busy ring for their time and go away by themselves; a busy state still held then
    // shows again.
    static void showSuccess(const QString &text);
    static void showInfo(const QString &text);
    static void showError(const QString &text);
    // Takes a notification down at once.
    static void dismissNotification();

    // What is on screen now.
    static Kind kind();
    static QString text();
    static int busyCount();

    // Test seam: how long a notification stays (2000 ms by default).
    static void setNotificationDuration(int ms);
};

} // namespace larkvale::ui
