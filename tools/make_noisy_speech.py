#!/usr/bin/env python3
"""Makes the noisy-speech example: synthetic speech (espeak-ng) at 48 kHz mixed
with seeded noise at a chosen signal-to-noise ratio, with noise-only
stretches before and after the speech.

Writes, all 48 kHz mono 16-bit and sample-aligned:
  noisy_speech_48k.wav  speech + noise
  clean_speech_48k.wav  the speech alone
  noise_48k.wav         the noise alone
  noisy_speech_44k.wav  the noisy speech converted to 44.1 kHz
and speech_region.txt: first and last sample of the speech.

usage: make_noisy_speech.py OUT_DIR [--snr-db 5] [--seed 1234]
"""
import argparse
import math
import os
import random
import struct
import subprocess
import tempfile
import wave

RATE = 48000
LEAD_SECONDS = 1.5
TEXT = ("The quick brown fox jumps over the lazy dog. "
        "Every podcast sounds better when the room is quiet. "
        "Please speak clearly into the microphone.")


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2
        frames = w.readframes(w.getnframes())
    return [s / 32768.0 for s in struct.unpack("<%dh" % (len(frames) // 2), frames)]


def write_wav(path, samples):
    data = struct.pack("<%dh" % len(samples),
                       *(max(-32768, min(32767, int(round(s * 32768.0)))) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / max(len(samples), 1))


def speech(tmp):
    raw = os.path.join(tmp, "speech.wav")
    resampled = os.path.join(tmp, "speech48.wav")
    subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-w", raw, TEXT], check=True)
    subprocess.run(["sox", raw, "-r", str(RATE), "-c", "1", "-b", "16", resampled], check=True)
    return read_wav(resampled)


def noise(count, seed):
    """Gaussian noise through a gentle low-pass: a fan or air-conditioning hiss."""
    rng = random.Random(seed)
    out, state = [], 0.0
    for _ in range(count):
        state = 0.7 * state + 0.3 * rng.gauss(0.0, 1.0)
        out.append(state)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("--snr-db", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=1234)
    args = parser.parse_args()
    os.makedirs(args.out_dir, exist_ok=True)

    with tempfile.TemporaryDirectory() as tmp:
        voice = speech(tmp)
    lead = int(LEAD_SECONDS * RATE)
    total = lead + len(voice) + lead

    scale = 0.07 / rms(voice)  # speech at -23 dBFS RMS
    voice = [s * scale for s in voice]
    clean = [0.0] * lead + voice + [0.0] * lead
    hiss = noise(total, args.seed)
    gain = 0.07 / 10 ** (args.snr_db / 20.0) / rms(hiss)
    hiss = [s * gain for s in hiss]
    noisy = [c + n for c, n in zip(clean, hiss)]

    write_wav(os.path.join(args.out_dir, "noisy_speech_48k.wav"), noisy)
    write_wav(os.path.join(args.out_dir, "clean_speech_48k.wav"), clean)
    write_wav(os.path.join(args.out_dir, "noise_48k.wav"), hiss)
    # The same at 44.1 kHz, for the rate-conversion tests.
    subprocess.run(["sox", os.path.join(args.out_dir, "noisy_speech_48k.wav"), "-r", "44100",
                    os.path.join(args.out_dir, "noisy_speech_44k.wav")], check=True)
    with open(os.path.join(args.out_dir, "speech_region.txt"), "w") as f:
        f.write("%d %d\n" % (lead, lead + len(voice)))


if __name__ == "__main__":
    main()
