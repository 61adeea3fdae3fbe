// SPDX-License-Identifier: GPL-3.0-or-later
// The trusted update-signing keys come from the build setting
// KORVALE_MANAGER_SIGNING_KEYS ("kid:hex-public-key" entries), turned into
// korvale_signing_keys.inc at configure time. The default is no key at all:
// such a build refuses every manifest ("no_keys") and fetches nothing.
#include "manager/core/SigningKeys.h"

namespace korvale::manager
{
namespace
{
const BuiltInSigningKey kBuiltInSigningKeys[] = {
#include "korvale_signing_keys.inc"
    { nullptr, {} } // end marker; skipped like any entry without a key id
};
} // namespace

const SigningKeyTable& signingKeys()
{
    static const SigningKeyTable table =
        buildSigningKeyTable (kBuiltInSigningKeys, std::size (kBuiltInSigningKeys));
    return table;
}
} // namespace korvale::manager
