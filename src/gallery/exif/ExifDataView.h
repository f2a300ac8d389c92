#pragma once
// The EXIF sheet of one stored photo: camera facts, capture facts, film and lens, the time the
// record was made and, when the photo carries a position, a map with a pin and the
// coordinates; white text at several opacities on a dark translucent page. It only reads.
//
// The map is drawn here, offline: a neutral graticule around the position and a red pin. No
// map service is asked, so the position never leaves the machine.

#include "gallery/exif/ExifSheetContent.h"
#include "platform/Cancellable.h"
#include "platform/LocationProvider.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace kiplo {

class Photo;

// One line of a section: a label in a 130-point column and a value that wraps.
class WideExifRow : public QWidget {
    Q_OBJECT
public:
    WideExifRow(const QString& label, const QString& value, QWidget* parent = nullptr);
    QLabel* labelView() const { return label_; }
    QLabel* valueView() const { return value_; }

private:
    QLabel* label_;
    QLabel* value_;
};

// A titled section: the title and a fading hairline over its content.
class WideExifSection : public QWidget {
    Q_OBJECT
public:
    WideExifSection(const QString& title, QWidget* content, QWidget* parent = nullptr);
    QString title() const { return title_; }

private:
    QString title_;
    QWidget* content_;
};

// The one pin of the map.
struct PhotoLocation {
    QUuid id;
    Coordinate coordinate;
};

// The capture position on an offline map: centred on it, 0.01° across, a red pin in the
// middle, no input.
class MapView : public QWidget {
    Q_OBJECT
public:
    struct Region {
        Coordinate center;
        double latitudeDelta = 0;
        double longitudeDelta = 0;
    };
    static constexpr double kSpan = 0.01; // degrees

    MapView(double latitude, double longitude, QWidget* parent = nullptr);
    const Region& region() const { return region_; }
    // The annotation list, made anew (with a new id) each time it is asked for.
    std::vector<PhotoLocation> annotations() const;
    // Where on the widget a coordinate lies.
    QPointF pointFor(const Coordinate& c) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double latitude_;
    double longitude_;
    Region region_;
};

class ExifDataView : public QWidget {
    Q_OBJECT
public:
    explicit ExifDataView(std::shared_ptr<Photo> photo, QWidget* parent = nullptr);
    ~ExifDataView() override;

    // The opacity of the sheet's dark material (0–255).
    static constexpr int kMaterialAlpha = 250;

    // The presentation's dismiss action (the close button calls it); closes the widget unless
    // the presenter sets its own.
    std::function<void()> dismiss;

    // What the sheet shows now (re-read from the record on every change of it).
    const ExifSheetContent& content() const { return content_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    // The time zone of the "Date & Time" row (the system's unless set).
    void setTimeZone(const QTimeZone& zone);

    // The sheet too narrow for its two columns side by side: the right one sits under the left.
    bool stacksColumns() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    QWidget* makePage();
    QWidget* makeEmptyState();
    void layoutColumns();

    std::shared_ptr<Photo> photo_;
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    ExifSheetContent content_;
    QWidget* page_ = nullptr;
    QWidget* columns_ = nullptr;
    int dragStart_ = 0; // the page's scroll position where a drag began
    QAbstractButton* closeButton_ = nullptr;
    Cancellable photoObserver_;
};

} // namespace kiplo
