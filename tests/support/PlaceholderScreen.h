#pragma once
// A stand-in for a screen, which tests open where a real one would:
// black, the screen's name in the middle and a close button in the top right corner; pictures
// the real screen would work on may be shown side by side below the name. Closing it does what
// the real screen does when it closes: it posts the real screen's notifications, goes away and
// runs the real screen's closing action, so the screen that opened it resumes as it will with
// the real one.

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;

namespace kiplo {

class Navigator;

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // `name`: the real screen's name, shown and used as the object name.
    explicit PlaceholderScreen(QString name, QWidget* parent = nullptr);
    ~PlaceholderScreen() override;

    QString name() const { return name_; }
    QLabel* titleLabel() const { return title_; }
    QAbstractButton* closeButton() const { return close_; }

    // Posted on the default notification centre, in this order, when the screen closes.
    void setClosingNotifications(std::vector<std::string> names) { notifications_ = std::move(names); }
    const std::vector<std::string>& closingNotifications() const { return notifications_; }
    // Runs after the screen has gone.
    void setOnClose(std::function<void()> action) { onClose_ = std::move(action); }
    // Shown side by side, each fitted into its share of the space below the name.
    void setPictures(std::vector<QImage> pictures);
    const std::vector<QImage>& pictures() const { return pictures_; }
    // Where picture `i` is drawn (empty for none).
    QRect pictureRect(std::size_t i) const;

    // The close button's action, once: posts the notifications, dismisses the screen (through
    // the main navigator when it presents it, otherwise it closes itself) and runs the action.
    void closeScreen();
    bool isClosed() const { return closed_; }

    // A new placeholder named `name`, presented over the top screen of `navigator` under that
    // name (so the navigator's "<name>_DidDisappear" is the real screen's too).
    static PlaceholderScreen* present(Navigator& navigator, const QString& name,
                                      std::vector<std::string> closingNotifications = {},
                                      std::function<void()> onClose = {});

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutTitle();
    QString name_;
    QLabel* title_ = nullptr;
    QAbstractButton* close_ = nullptr;
    std::vector<std::string> notifications_;
    std::vector<QImage> pictures_;
    std::function<void()> onClose_;
    bool closed_ = false;
};

} // namespace kiplo
