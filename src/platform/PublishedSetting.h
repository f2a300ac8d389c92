#pragma once
// An observable value backed by a stored setting, for models: declared once with its binding,
//
//     PublishedSetting<double> grain{{"filmSimulator_GrainStrength", 0.3, finiteOnly}};
//
// it starts at the binding's default; load() assigns the stored value (delivering it to the
// subscribers, an unchanged one too) and save() stores the current value. Between the two it is
// an ordinary Published<T>: assigning it does not write the store.

#include "platform/AppStorage.h"
#include "platform/Published.h"

namespace kiplo {

template <class T>
class PublishedSetting : public Published<T> {
public:
    explicit PublishedSetting(AppStorage<T> storage) : Published<T>(storage.defaultValue()), storage_(std::move(storage)) {}

    const AppStorage<T>& storage() const { return storage_; }
    const std::string& key() const { return storage_.key(); }

    using Published<T>::operator=;

    // Assigns the stored value (or the default) and returns it.
    T load()
    {
        T v = storage_.value();
        this->set(v);
        return v;
    }
    // Stores the current value and returns it.
    T save()
    {
        T v = this->value();
        storage_.set(v);
        return v;
    }

private:
    AppStorage<T> storage_;
};

} // namespace kiplo
