"""WAV: the format chunk and the sample data of files written by Python's wave module, against wave's reading."""
import os
import struct
import wave

import kivran_sym


def make(path, channels, width, rate, frames):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(bytes((i * 7) & 0xFF for i in range(frames * channels * width)))


def check(workdir):
    failures = []
    for channels, width, rate, frames in [(1, 1, 8000, 51), (2, 2, 44100, 100), (1, 3, 22050, 7)]:
        path = os.path.join(workdir, "s%d_%d_%d.wav" % (channels, width, frames))
        make(path, channels, width, rate, frames)
        layout = kivran_sym.run("WAV.SYM", path)
        with wave.open(path, "rb") as w:
            expected = (w.getnchannels(), w.getframerate(), w.getsampwidth() * 8)
            data_bytes = w.getnframes() * w.getnchannels() * w.getsampwidth()
        got = (layout.at("Chunk[0].Format", 2, "<H"), layout.at("Chunk[0].Format", 4, "<I"),
               layout.at("Chunk[0].Format", 14, "<H"))
        if layout.status != 0 or got != expected:
            failures.append("%s: status %d, format %r, wave reads %r" % (path, layout.status, got, expected))
        if layout.size("Chunk[1].Samples") != data_bytes:
            failures.append("%s: %d sample bytes, wave reads %d" % (path, layout.size("Chunk[1].Samples"), data_bytes))
        with open(path, "rb") as f:
            failures += kivran_sym.check_cut_copies("WAV.SYM", f.read(), workdir, os.path.basename(path))
    return failures


if __name__ == "__main__":
    kivran_sym.main(check)
