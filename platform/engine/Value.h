#pragma once
// A value as scenario files and the class registry see it: what a field reads as, what an
// operation is called with, what `expect` compares.
#include "platform/engine/Object.h"

#include <string>
#include <string_view>
#include <vector>

namespace retablo {

struct Value {
    enum class Kind { None, Bool, Number, Text, Numbers, Object, List, Record };
    enum class Shape { Plain, Angles, Rotation };  // how a list of numbers compares

    Kind kind = Kind::None;
    Shape shape = Shape::Plain;
    bool flag = false;
    double number = 0;
    std::string text;
    std::vector<double> numbers;
    std::shared_ptr<detail::Life> object;
    std::vector<Value> items;
    std::vector<std::string> names;  // a record's field names, beside its values in items

    static Value None() { return {}; }
    static Value Bool(bool b) {
        Value v;
        v.kind = Kind::Bool;
        v.flag = b;
        return v;
    }
    static Value Number(double d) {
        Value v;
        v.kind = Kind::Number;
        v.number = d;
        return v;
    }
    static Value Text(std::string s) {
        Value v;
        v.kind = Kind::Text;
        v.text = std::move(s);
        return v;
    }
    static Value Numbers(std::vector<double> n, Shape shape = Shape::Plain) {
        Value v;
        v.kind = Kind::Numbers;
        v.numbers = std::move(n);
        v.shape = shape;
        return v;
    }
    // A reference; an empty or destroyed one reads as none.
    static Value Ref(const Object* o) {
        if (!o || !o->alive()) return None();
        Value v;
        v.kind = Kind::Object;
        v.object = o->life();
        return v;
    }
    static Value List(std::vector<Value> items) {
        Value v;
        v.kind = Kind::List;
        v.items = std::move(items);
        return v;
    }

    // A plain record that is no scene object (a session, a description): its fields by
    // name, read when the value is made. Paths go on through its fields.
    static Value Record(std::vector<std::pair<std::string, Value>> fields) {
        Value v;
        v.kind = Kind::Record;
        for (auto& [name, value] : fields) {
            v.names.push_back(std::move(name));
            v.items.push_back(std::move(value));
        }
        return v;
    }
    // A record's field, or none.
    const Value* Field(std::string_view name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &items[i];
        return nullptr;
    }

    Object* objectPtr() const { return object ? object->self : nullptr; }
    // The value as scenario files write it.
    std::string ToString() const;
};

// Compares an expected value, as written in a scenario, with what the app holds: numbers
// within 0.001, angles modulo 360, a rotation and its negation alike.
bool Matches(const Value& actual, const std::string& expected);

std::string FormatNumber(double d);

}  // namespace retablo
