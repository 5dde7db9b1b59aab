"""Writes an object list of random records and the end marker.

    python3 make_list.py PATH SIZE_IN_BYTES

Every X word is kept below 0x8000, so that no record is taken for the end
marker; the list is SIZE_IN_BYTES rounded down to whole records, plus FF FF.
"""
import os
import sys

path, size = sys.argv[1], int(sys.argv[2])
records = size // 8
low_seven_bits = bytes(b & 0x7F for b in range(256))
chunk_records = 1 << 20
with open(path, "wb") as out:
    while records:
        count = min(records, chunk_records)
        data = bytearray(os.urandom(count * 8))
        data[0::8] = data[0::8].translate(low_seven_bits)
        out.write(data)
        records -= count
    out.write(b"\xff\xff")
