#include "platform/ValueJson.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kiplo {

using json = nlohmann::json;

namespace {

// A value the plain form cannot hold; thrown inside the conversion only.
struct Unwritable {
    std::string reason;
};

json toJsonOrThrow(const Value& v, JsonForm form)
{
    const bool tagged = form == JsonForm::Tagged;
    switch (v.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *v.asBool();
    case Value::Kind::Int: return *v.asInt();
    case Value::Kind::Double: {
        const double d = *v.asDouble();
        if (std::isfinite(d))
            return d;
        if (tagged)
            return json{{"$double", std::isnan(d) ? "nan" : (d > 0 ? "inf" : "-inf")}};
        throw Unwritable{"Invalid number value (" + std::string(std::isnan(d) ? "NaN" : "infinite") + ") in JSON write"};
    }
    case Value::Kind::String: return *v.asString();
    case Value::Kind::Data: {
        if (!tagged)
            throw Unwritable{"Invalid type in JSON write (Data)"};
        const auto& d = *v.asData();
        const QByteArray b64 = QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size())).toBase64();
        return json{{"$data", b64.toStdString()}};
    }
    case Value::Kind::Array: {
        json a = json::array();
        for (const auto& e : *v.asArray())
            a.push_back(toJsonOrThrow(e, form));
        return a;
    }
    case Value::Kind::Dict: {
        json o = json::object();
        bool needsWrap = false;
        for (const auto& [k, e] : *v.asDict()) {
            o[k] = toJsonOrThrow(e, form);
            needsWrap = needsWrap || (!k.empty() && k[0] == '$');
        }
        if (tagged && needsWrap)
            return json{{"$dict", std::move(o)}};
        return o;
    }
    }
    return nullptr;
}

// The container of a value the caller owns, moved out of it.
template <class T>
T takeOut(Value& v, const T* inside)
{
    (void)v; // `inside` points into `v`, which is not const: moving from it is sound
    return std::move(*const_cast<T*>(inside));
}

// The values of the tagged form's one-member objects, in a value read as plain JSON. The value
// is no deeper than the reading's nesting limit, which bounds the recursion.
Value untagged(Value v)
{
    if (const Array* array = v.asArray()) {
        Array a = takeOut(v, array);
        for (auto& e : a)
            e = untagged(std::move(e));
        return Value(std::move(a));
    }
    const Dict* dict = v.asDict();
    if (!dict)
        return v;
    Dict d = takeOut(v, dict);
    if (d.size() == 1) {
        auto& [key, inner] = *d.begin();
        if (key == "$data" && inner.isString()) {
            const QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(*inner.asString()));
            return Value(Data(raw.begin(), raw.end()));
        }
        if (key == "$double" && inner.isString()) {
            const std::string& s = *inner.asString();
            return Value(s == "inf" ? INFINITY : s == "-inf" ? -INFINITY : NAN);
        }
        if (const Dict* wrapped = inner.asDict(); key == "$dict" && wrapped) {
            Dict members = takeOut(inner, wrapped);
            for (auto& [k, e] : members)
                e = untagged(std::move(e));
            return Value(std::move(members));
        }
    }
    for (auto& [k, e] : d)
        e = untagged(std::move(e));
    return Value(std::move(d));
}

// Builds the value from the parser's events with a stack of its own. A member of the outermost
// container that opens one level too many is dropped whole: its events are skipped until it
// closes, so neither the stack nor the value grows past the limit.
class ValueBuilder {
public:
    using Json = json;
    explicit ValueBuilder(int limit) : limit_(std::max(1, limit)) {}

    bool null() { return add(Value()); }
    bool boolean(bool b) { return add(Value(b)); }
    bool number_integer(Json::number_integer_t i) { return add(Value(std::int64_t(i))); }
    bool number_unsigned(Json::number_unsigned_t u) { return add(Value(static_cast<unsigned long long>(u))); }
    bool number_float(Json::number_float_t d, const Json::string_t&) { return add(Value(double(d))); }
    bool string(Json::string_t& s) { return add(Value(std::move(s))); }
    bool binary(Json::binary_t&) { return add(Value()); } // JSON text has none

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(Json::string_t& k)
    {
        if (skipping_ == 0)
            stack_.back().key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        error_ = e.what();
        return false;
    }

    const std::string& error() const { return error_; }
    JsonReading take()
    {
        JsonReading reading;
        reading.value = std::move(root_);
        reading.refused = std::move(refused_);
        return reading;
    }

private:
    struct Frame {
        bool isObject = false;
        Array array;
        Dict dict;
        std::string key;
        std::size_t members = 0; // added or refused
    };

    bool open(bool isObject)
    {
        if (skipping_ > 0) {
            ++skipping_;
            return true;
        }
        if (int(stack_.size()) == limit_) {
            // One level too many: the outermost container's current member goes.
            Frame& top = stack_.front();
            refused_.push_back(top.isObject ? top.key : "[" + std::to_string(top.members) + "]");
            ++top.members;
            skipping_ = int(stack_.size());
            stack_.resize(1);
            return true;
        }
        stack_.push_back(Frame{isObject, {}, {}, {}, 0});
        return true;
    }

    bool close()
    {
        if (skipping_ > 0) {
            --skipping_; // at 0 only the outermost container is open again
            return true;
        }
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        return add(frame.isObject ? Value(std::move(frame.dict)) : Value(std::move(frame.array)));
    }

    bool add(Value v)
    {
        if (skipping_ > 0)
            return true;
        if (stack_.empty()) {
            root_ = std::move(v);
            return true;
        }
        Frame& f = stack_.back();
        ++f.members;
        if (f.isObject)
            f.dict.insert_or_assign(std::move(f.key), std::move(v));
        else
            f.array.push_back(std::move(v));
        return true;
    }

    int limit_;
    std::vector<Frame> stack_;
    int skipping_ = 0; // while a member is refused: the containers open inside the outermost one
    Value root_;
    std::vector<std::string> refused_;
    std::string error_;
};

// Builds a JSON document from the parser's events, as nlohmann's own parser does, and stops at
// the first array or object that opens past the limit: the document never nests deeper.
class BoundedDocument {
public:
    BoundedDocument(json& root, int limit) : dom_(root, false), limit_(std::max(1, limit)) {}

    bool null() { return dom_.null(); }
    bool boolean(bool b) { return dom_.boolean(b); }
    bool number_integer(json::number_integer_t i) { return dom_.number_integer(i); }
    bool number_unsigned(json::number_unsigned_t u) { return dom_.number_unsigned(u); }
    bool number_float(json::number_float_t d, const json::string_t& s) { return dom_.number_float(d, s); }
    bool string(json::string_t& s) { return dom_.string(s); }
    bool binary(json::binary_t& b) { return dom_.binary(b); }
    bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
    bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
    bool key(json::string_t& k) { return dom_.key(k); }
    bool end_object()
    {
        --depth_;
        return dom_.end_object();
    }
    bool end_array()
    {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        error_ = e.what();
        return false;
    }

    // Why the text was refused: the parser's message, or the depth.
    std::string error() const
    {
        if (tooDeep_)
            return "The JSON nests deeper than " + std::to_string(limit_) + " levels";
        return error_.empty() ? std::string("The text is not JSON") : error_;
    }

private:
    bool deeper()
    {
        tooDeep_ = ++depth_ > limit_;
        return !tooDeep_;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int limit_;
    int depth_ = 0;
    bool tooDeep_ = false;
    std::string error_;
};

} // namespace

Expected<json, std::string> toJson(const Value& value, JsonForm form)
{
    try {
        return toJsonOrThrow(value, form);
    } catch (const Unwritable& e) {
        return unexpected(e.reason);
    }
}

Expected<JsonReading, std::string> readJson(std::string_view text, JsonForm form, int nestingLimit)
{
    ValueBuilder builder(nestingLimit);
    if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false))
        return unexpected(builder.error().empty() ? std::string("The text is not JSON") : builder.error());
    Expected<JsonReading, std::string> reading = builder.take();
    if (form == JsonForm::Tagged)
        reading->value = untagged(std::move(reading->value));
    return reading;
}

Expected<json, std::string> readJsonDocument(std::string_view text, int nestingLimit)
{
    json document;
    BoundedDocument builder(document, nestingLimit);
    if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false))
        return unexpected(builder.error());
    return document;
}

} // namespace kiplo
