#pragma once
// The share sheet of the gallery screens: the items to share (files) in the desktop's share
// sheet, told when the sheet closes.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kiplo {

// Shows `files` in the desktop share sheet over `host`; `closed` is called once when it closes.
void presentDesktopShareSheet(QWidget* host, const QStringList& files, std::function<void()> closed);

class PhotoShareSheet {
public:
    explicit PhotoShareSheet(QStringList activityItems) : activityItems_(std::move(activityItems)) {}

    // Opens the sheet over `host`; `closed` is called once when it closes, whatever the user did.
    void present(QWidget* host, std::function<void()> closed) const;

private:
    QStringList activityItems_;
};

} // namespace kiplo
