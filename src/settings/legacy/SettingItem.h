#pragma once
// The rows of the older settings pages are described by setting items: small models that know
// their icon, title, the key they edit and the kind of control they offer, and build their own
// row view when a page asks. SettingItem is their base; its row view is a clear container with
// the centred title at its top. Items are shared (make()): the closures of an item, and of the
// controls of its row, hold it weakly, so no item keeps itself alive. Main thread.

#include "ui/controls/BundleImage.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace kiplo {

class ClockValue;

enum class SettingType { onOff, list, custom };

// A row's container: clear, its children placed by the layout steps given to it, again at every
// resize (in the order given). It does not clip: a child added as overflowing lives beside the row
// while the row has a parent, placed in the row's coordinates, shown, hidden and deleted with it.
class SettingRowView : public QWidget {
    Q_OBJECT
public:
    using Layout = std::function<void(QSize)>;
    using Frame = std::function<QRect(QSize)>;
    explicit SettingRowView(QWidget* parent = nullptr);
    ~SettingRowView() override;

    void addLayout(Layout layout);
    // `child` framed by `frame` (the row's size in, the frame in the row's coordinates out), free
    // to draw past the row's bounds.
    void addOverflowing(QWidget* child, Frame frame);
    // Brings `view`'s alpha from what it is to 1 over `seconds` (a later fade replaces it).
    void fadeIn(QWidget* view, double seconds);

protected:
    bool event(QEvent* event) override;

private:
    struct Overflowing;
    void layOut();
    void placeOverflowing();

    std::vector<Layout> layouts_;
    std::vector<Overflowing> overflowing_;
    std::unique_ptr<ClockValue> fade_;
};

class SettingItem : public std::enable_shared_from_this<SettingItem> {
public:
    static constexpr int kTitleInset = 20;

    // `title` is the string table's key; `description` is its localised text.
    SettingItem(const QString& icon, const QString& title, std::string settingKey, SettingType type);
    virtual ~SettingItem();
    SettingItem(const SettingItem&) = delete;
    SettingItem& operator=(const SettingItem&) = delete;

    // A new item of type `Item`, its creation finished once it is shared.
    template <class Item, class... Args>
    static std::shared_ptr<Item> make(Args&&... args)
    {
        auto item = std::make_shared<Item>(std::forward<Args>(args)...);
        static_cast<SettingItem&>(*item).created();
        return item;
    }

    // The row's icon: the symbol, drawn white.
    const BundlePicture iconImage;
    const QString description;
    const std::string settingKey;
    const SettingType type;
    // Run after the row has stored a new value; empty where a change needs no follow-up.
    std::function<void()> changeAction;

    // A new row view for the page `host` (the caller owns it and gives it its height).
    virtual QWidget* getSettingView(QWidget* host);

protected:
    // The last steps of creation, once the item is shared (make()).
    virtual void created() {}
    // A title label: white, the rows' title font.
    QLabel* makeTitleLabel(QWidget* parent, Qt::Alignment alignment) const;
    // A weak pointer to this item as `Item`.
    template <class Item>
    std::weak_ptr<Item> weakAs()
    {
        return std::static_pointer_cast<Item>(shared_from_this());
    }
};

// The type a row with a view of its own would take; nothing makes one.
class CustomSettingItem : public SettingItem {
public:
    using SettingItem::SettingItem;
};

} // namespace kiplo
