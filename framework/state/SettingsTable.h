#pragma once
// The stored settings of one settings class as a table of rows (key, field, default, reading
// rule), from which the class resets, writes and reads its fields. Built once per class; used
// on the UI thread (state loading and saving, script settings). Atomic fields are relaxed.

#include "framework/state/SettingsReader.h"

#include <picojson.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace Vudarar {

template <typename Owner>
class SettingsTable {
public:
    using Field = std::variant<bool Owner::*, std::atomic<bool> Owner::*, std::int64_t Owner::*,
                               std::atomic<std::int64_t> Owner::*, float Owner::*, std::atomic<float> Owner::*,
                               std::string Owner::*, picojson::array Owner::*>;
    // A list's default entries (none when null).
    using ListDefault = picojson::array (*)();
    using Default = std::variant<bool, std::int64_t, float, const char*, ListDefault>;
    using Rule = std::variant<std::monostate, NumberRule, IntegerRule>;

    struct Row {
        const char* key;
        Field field;
        Default value;
        Rule rule;
    };

    // Rows of each kind; `F` is the plain or the atomic field type.
    template <typename F>
    static Row flag(const char* key, F Owner::*field, bool value)
    {
        return { key, field, value, std::monostate {} };
    }
    template <typename F>
    static Row integer(const char* key, F Owner::*field, std::int64_t value, IntegerRule rule)
    {
        return { key, field, value, rule };
    }
    template <typename F>
    static Row number(const char* key, F Owner::*field, float value, NumberRule rule)
    {
        return { key, field, value, rule };
    }
    // A time in ms held to 0 ... SettingsReader::kMaxTime.
    template <typename F>
    static Row time(const char* key, F Owner::*field, float value)
    {
        return { key, field, value, NumberRule::Time };
    }
    static Row text(const char* key, std::string Owner::*field, const char* value)
    {
        return { key, field, value, std::monostate {} };
    }
    // An array kept whole, whatever its entries.
    static Row list(const char* key, picojson::array Owner::*field, ListDefault value = nullptr)
    {
        return { key, field, value, std::monostate {} };
    }

    SettingsTable(std::initializer_list<Row> rows) : rows(rows) {}

    // Every field of the table to its default.
    void reset(Owner& owner) const
    {
        for (const Row& row : rows)
            std::visit([&](auto member) { store(owner.*member, defaultOf(owner.*member, row.value)); }, row.field);
    }

    // Sets every key of the table in `value` (made an object first if it is not one).
    void write(const Owner& owner, picojson::value& value) const
    {
        if (!value.is<picojson::object>())
            value = picojson::value(picojson::object {});
        auto& members = value.get<picojson::object>();
        for (const Row& row : rows)
            std::visit([&](auto member) { members[row.key] = stored(load(owner.*member)); }, row.field);
    }

    // Reads each key of the table present in `settings` by its row's rule; the others keep their value.
    void read(Owner& owner, const picojson::value& settings) const
    {
        const SettingsReader reader(settings);
        for (const Row& row : rows)
            std::visit([&](auto member) {
                auto value = load(owner.*member);
                if (readInto(reader, row, value))
                    store(owner.*member, value);
            }, row.field);
    }

private:
    template <typename T>
    static T load(const T& field) { return field; }
    template <typename T>
    static T load(const std::atomic<T>& field) { return field.load(std::memory_order_relaxed); }
    template <typename T>
    static void store(T& field, const T& value) { field = value; }
    template <typename T>
    static void store(std::atomic<T>& field, const T& value) { field.store(value, std::memory_order_relaxed); }

    template <typename T>
    static auto defaultOf(const T& field, const Default& value)
    {
        using Stored = decltype(load(field));
        if constexpr (std::is_same_v<Stored, std::string>) {
            return std::string(std::get<const char*>(value));
        } else if constexpr (std::is_same_v<Stored, picojson::array>) {
            const ListDefault entries = std::get<ListDefault>(value);
            return entries != nullptr ? entries() : picojson::array {};
        } else
            return std::get<Stored>(value);
    }

    static picojson::value stored(bool value) { return picojson::value(value); }
    static picojson::value stored(std::int64_t value) { return picojson::value(value); }
    static picojson::value stored(float value) { return picojson::value(static_cast<double>(value)); }
    static picojson::value stored(const std::string& value) { return picojson::value(value); }
    static picojson::value stored(const picojson::array& value) { return picojson::value(value); }

    static bool readInto(const SettingsReader& reader, const Row& row, bool& value)
    {
        return reader.readFlag(row.key, value);
    }
    static bool readInto(const SettingsReader& reader, const Row& row, std::string& value)
    {
        return reader.readText(row.key, value);
    }
    static bool readInto(const SettingsReader& reader, const Row& row, picojson::array& value)
    {
        return reader.readList(row.key, value);
    }
    static bool readInto(const SettingsReader& reader, const Row& row, float& value)
    {
        return reader.readNumber(row.key, value, std::get<NumberRule>(row.rule));
    }
    static bool readInto(const SettingsReader& reader, const Row& row, std::int64_t& value)
    {
        return reader.readInteger(row.key, value, std::get<IntegerRule>(row.rule));
    }

    std::vector<Row> rows;
};

} // namespace Vudarar
