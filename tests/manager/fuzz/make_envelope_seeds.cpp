// SPDX-License-Identifier: GPL-3.0-or-later
// Writes signed envelopes into the folder given as the only argument, as
// seeds for fuzz_envelope.
#include "FuzzKey.h"

#include <fstream>
#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    // Exits with 2 on wrong usage, 1 when a seed file cannot be written, and 0 otherwise.
    if (argc != 2)
    {
        std::cerr << "usage: make_envelope_seeds <folder>\n";
        return 2;
    }

    // Three seeds: a complete update manifest, an empty document and a short non-ASCII one. The
    // fuzzer starts from envelopes whose signatures verify.
    const std::string documents[] = {
        R"({"fmt":1,"kind":"korvale-update","version":"1.2.3","installer":{"file":"Korvale-Setup-1.2.3.exe","size":1048576,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},"notes":"caf)" "\xC3\xA9" R"(","plugins":{"expander":"1.0.4"}})",
        "",
        "\xF0\x9F\x98\x80",
    };

    int index = 0;

    for (const auto& document : documents)
    {
        // Files are named signed-0.json, signed-1.json and so on, in the order of documents.
        // Binary mode writes the bytes unchanged.
        std::ofstream out (std::string (argv[1]) + "/signed-" + std::to_string (index++) + ".json", std::ios::binary);
        out << korvale::manager::fuzz::fuzzKey().envelope (document);

        if (! out)
            return 1;
    }

    return 0;
}
