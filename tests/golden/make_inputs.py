#!/usr/bin/env python3
"""Writes the hand-made inputs of the golden test: tapes that each break one
rule of a tape file, made from the tapes that zoka-tape built (hello.tap from
hello.txt; files.tap from hello.txt, data.bin, empty.dat and pálya.txt), and
two short silent recordings. Run it in inputs/ as
`python3 ../make_inputs.py`; it always writes the same bytes."""
import struct


def read(name):
    with open(name, 'rb') as f:
        return bytearray(f.read())


def write(name, data):
    with open(name, 'wb') as f:
        f.write(bytes(data))


def wave(samples, channels, rate, bits):
    align = channels * bits // 8
    return (b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, channels, rate, rate * align, align, bits) +
            b'data' + struct.pack('<I', len(samples)) + samples)


hello = read('hello.tap')
files = read('files.tap')

# Block table entry 3 lies before entry 2.
tape = bytearray(files)
tape[12:16] = struct.pack('<i', 40)
write('decreasing.tap', tape)

# The first data byte of hello.txt's chunk changed, its CRC left as it was.
tape = bytearray(hello)
tape[512 + 17 + 4] ^= 0x20
write('bad-crc.tap', tape)

# Cut inside the first data block of data.bin.
write('truncated.tap', files[:512 + 3000])

# The signature overwritten.
tape = bytearray(hello)
tape[128:160] = b'NOT A TAPE FILE AT ALL          '
write('no-signature.tap', tape)

# The first block lost its block ID.
tape = bytearray(hello)
tape[512 + 1] = 0x00
write('no-block-id.tap', tape)

write('empty.tap', b'')

with open('hello.txt', 'rb') as f:
    write('text.tap', f.read())

# A tenth of a second of silence, the deck's own recording format.
write('silence.wav', wave(bytes([0x80]) * 4410, 1, 44100, 8))

# A twentieth of a second of silence, 16-bit stereo at 48000 Hz.
write('silence-48k.wav', wave(bytes(4 * 2400), 2, 48000, 16))
