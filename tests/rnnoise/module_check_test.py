#!/usr/bin/env python3
"""The build refuses a module whose compute_linear is not the one the native
kernel was written for. usage: module_check_test.py rnnoise_wasm.py rnnoise.wasm"""
import importlib.util
import os
import subprocess
import sys
import tempfile


def load(path):
    spec = importlib.util.spec_from_file_location("rnnoise_wasm", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def read_offset(script, wasm, field_offset):
    """File position of the offset immediate of the load of that field."""
    _, body, at = script.linear_function(wasm)
    pattern = bytes([0x20, 0x00, 0x28, 0x02, field_offset])  # local.get 0; i32.load offset=field
    found = body.find(pattern)
    assert found >= 0, f"no read of offset {field_offset}"
    return at + found + 4


def main():
    script_path, wasm_path = sys.argv[1:3]
    script = load(script_path)
    pristine = open(wasm_path, "rb").read()

    def changed(position, value):
        data = bytearray(pristine)
        data[position] = value
        return bytes(data)

    name = pristine.find(b"rnn_compute_linear_c")
    cases = {
        "the pinned module": (pristine, True),
        "nb_outputs read at 36": (changed(read_offset(script, pristine, 32), 36), False),
        "scale read at 4": (changed(read_offset(script, pristine, 24), 4), False),
        "compute_linear renamed": (changed(name + len("rnn_compute_linear_") , ord("d")), False),
        "not a module": (b"\0asn" + pristine[4:], False),
    }
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for label, (data, accepted) in cases.items():
            path = os.path.join(folder, "module.wasm")
            open(path, "wb").write(data)
            run = subprocess.run([sys.executable, script_path, "--check-module", path],
                                 capture_output=True, text=True)
            if (run.returncode == 0) != accepted:
                failures.append(f"{label}: exit {run.returncode} {run.stderr.strip()}")
            elif not accepted and "not the module the native compute_linear was written for" not in run.stderr:
                failures.append(f"{label}: unclear message {run.stderr.strip()!r}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
