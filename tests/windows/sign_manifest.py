#!/usr/bin/env python3
"""Writes the test update manifest as a signed envelope: the payload in
URL-safe base64 without padding, signed (Ed25519, over that base64 text) with
the build's test key. sign_manifest.py KEY.pem KID OUT.json

Also: sign_manifest.py --new-key KEY.pem prints the public half (hex) of a
new key written to KEY.pem (mode 0600)."""
import base64
import json
import os
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def public_hex(key):
    return key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()


if sys.argv[1] == "--new-key":
    key = Ed25519PrivateKey.generate()
    pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())
    fd = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(pem)
    print(public_hex(key))
    sys.exit(0)

key_file, kid, out = sys.argv[1:4]
key = serialization.load_pem_private_key(open(key_file, "rb").read(), password=None)
document = {
    "fmt": 1,
    "kind": "korvale-update",
    "version": "1.2.3",
    "installer": {"file": "Korvale-Setup-1.2.3.exe", "size": 1048576, "sha256": "ab" * 32},
    "notes": "Faster start.",
    "plugins": {"noise-suppression": "1.2.3", "expander": "1.0.4"},
}
payload = b64url(json.dumps(document).encode("utf-8"))
signature = b64url(key.sign(payload.encode("ascii")))
with open(out, "w", encoding="utf-8") as f:
    json.dump({"kid": kid, "payload": payload, "sig": signature}, f)
