// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the state-blob reader: the input as a whole blob, and
// as the text inside a blob with a correct header.
#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    kv::readStateXml (data, (int) size);

    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) size);
    blob.write (data, size);
    if (auto xml = kv::readStateXml (blob.getData(), (int) blob.getDataSize()))
        fuzz::checkAccepted (*xml, fuzz::bytesAsText (data, size));

    return 0;
}
