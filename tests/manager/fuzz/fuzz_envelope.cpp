// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the signed-envelope verifier, its base64url decoder and
// the UTF-8 check (platform/Utf8.h). The key table trusts the fuzzers' own
// key, so inputs mutated from the signed seeds reach every step.
#include "FuzzKey.h"

#include "manager/core/Base64Url.h"
#include "manager/core/SignedEnvelope.h"
#include "platform/Utf8.h"

#include <cstdlib>
#include <vector>

using namespace korvale::manager;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& key = fuzz::fuzzKey();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    juce::String payload;
    const auto result = verifySignedEnvelope (text, key.table, payload);

    if (result.ok != (result.code == "ok") || (! result.ok && payload.isNotEmpty()))
        std::abort();

    if (! result.ok && result.code != "malformed" && result.code != "unknown_kid" && result.code != "bad_signature")
        std::abort();

    std::vector<std::uint8_t> bytes;

    if (decodeBase64 (reinterpret_cast<const char*> (data), size, bytes))
    {
        if (bytes.size() != size * 6 / 8)
            std::abort();
    }
    else if (! bytes.empty())
    {
        std::abort();
    }

    kv::platform::isWellFormedUtf8 (reinterpret_cast<const char*> (data), size);
    return 0;
}
