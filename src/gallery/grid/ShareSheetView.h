#pragma once
// The gallery's share sheet for the files it prepared: each item and its size logged, then the
// desktop share sheet; "📤 Share sheet completed" when it closes, whatever the user chose.

#include <QStringList>

#include <functional>

class QWidget;

namespace kiplo {

class ShareSheetView {
public:
    explicit ShareSheetView(QStringList activityItems) : activityItems_(std::move(activityItems)) {}

    // Logs the items and opens the sheet over `host`; `closed` is called once when it closes.
    void present(QWidget* host, std::function<void()> closed) const;

private:
    QStringList activityItems_;
};

} // namespace kiplo
