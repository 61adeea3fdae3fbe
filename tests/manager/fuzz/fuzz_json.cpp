// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the JSON reader: any input must parse or fail cleanly,
// and a parsed tree must keep its invariants.
#include "manager/core/JsonReader.h"

#include <cstdlib>

using korvale::manager::JsonValue;

namespace
{
void checkTree (const JsonValue& value)
{
    if (value.kind == JsonValue::Kind::object && value.keys.size() != value.items.size())
        std::abort();

    if (value.kind != JsonValue::Kind::object && ! value.keys.empty())
        std::abort();

    for (const auto& item : value.items)
        checkTree (item);

    if (value.kind == JsonValue::Kind::object && ! value.keys.empty())
        if (value.find (value.keys.back()) != &value.items.back())
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    JsonValue root;

    if (korvale::manager::parseJson (data, size, root))
        checkTree (root);

    return 0;
}
