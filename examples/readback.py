#!/usr/bin/env python3
"""Rewrite a JEDEC fuse map the way a device programmer writes a chip it
reads back: STX and ETX with the transmission checksum, notes, *QF, a
*F0 default with only the *L lines that hold a 1, 64 fuses a line, *G0,
the fuse checksum, CR LF line ends.

    python3 readback.py IN.JED OUT.JED [DEVICE]

Only the fuses of IN.JED are read (its *QF, *F and *L fields): the
result is what a chip burned from it gives back, in another layout.
"""
import sys

STX, ETX = "\x02", "\x03"
PER_LINE = 64


def read_fuses(text):
    if STX in text:
        text = text[text.index(STX) + 1:]
    if ETX in text:
        text = text[:text.index(ETX)]
    count, default, lines = None, "0", []
    # The first field is the header, free text up to the first '*'.
    for field in text.split("*")[1:]:
        field = field.strip()
        if field.startswith("QF"):
            count = int(field[2:])
        elif field.startswith("F"):
            default = field[1:].strip()
        elif field.startswith("L"):
            number, _, bits = field[1:].partition(" ")
            lines.append((int(number), "".join(bits.split())))
    if count is None:
        sys.exit("no *QF field: the fuse count is unknown")
    fuses = [default] * count
    for start, bits in lines:
        fuses[start:start + len(bits)] = list(bits)
    return "".join(fuses)


def fuse_checksum(fuses):
    total = 0
    for j in range(0, len(fuses), 8):
        byte = 0
        for i, bit in enumerate(fuses[j:j + 8]):
            if bit == "1":
                byte |= 1 << i
        total += byte
    return total & 0xFFFF


def read_back(fuses, device):
    body = [
        STX,
        # Up to the first '*' is the header; the notes follow as fields.
        "Read back from a " + device + "*",
        "N Fuses as the chip holds them*",
        "N Every fuse not listed is 0*",
        "QF%d*" % len(fuses),
        "F0*",
        "G0*",
    ]
    for start in range(0, len(fuses), PER_LINE):
        bits = fuses[start:start + PER_LINE]
        if "1" in bits:
            body.append("L%05d %s*" % (start, bits))
    body.append("C%04X*" % fuse_checksum(fuses))
    text = "\r\n".join(body) + "\r\n" + ETX
    return text + "%04X\r\n" % (sum(text.encode("ascii")) & 0xFFFF)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="ascii", newline="") as f:
        fuses = read_fuses(f.read())
    device = sys.argv[3] if len(sys.argv) == 4 else "GAL"
    with open(sys.argv[2], "w", encoding="ascii", newline="") as f:
        f.write(read_back(fuses, device))


if __name__ == "__main__":
    main()
