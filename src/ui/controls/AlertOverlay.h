#pragma once
// An alert over a screen: the screen dimmed, a centred card with a title, a message and a row of
// buttons. A button closes the alert and then runs its action; Escape runs the cancel button's.
// The alert covers its host until it closes, then deletes itself.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;

namespace kiplo {

class AlertOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Role { normal, cancel, destructive };
    struct Action {
        QString title;
        Role role = Role::normal;
        std::function<void()> handler;
    };

    // Shows the alert over `host` (which it covers, following its size).
    static AlertOverlay* present(QWidget* host, const QString& title, const QString& message,
                                 std::vector<Action> actions);

    QString title() const { return title_; }
    QString message() const { return message_; }
    // The button with this title (nullptr when none).
    QAbstractButton* button(const QString& title) const;
    // Closes the alert and runs the action with this title (as a click does).
    void trigger(const QString& title);

    // Told once, when the alert closes (before the chosen action runs).
    std::function<void()> onClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AlertOverlay(QWidget* host, const QString& title, const QString& message, std::vector<Action> actions);
    void run(std::size_t index);

    QString title_;
    QString message_;
    std::vector<Action> actions_;
    std::vector<QAbstractButton*> buttons_;
    QWidget* card_ = nullptr;
    bool closed_ = false;
};

} // namespace kiplo
