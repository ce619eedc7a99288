#!/usr/bin/env python3
"""Writes the printer bytes LISTER must send for each stock of
lister_fixture.txt, with default.dat holding the codes 1 to 30.

This script works from the report's rules alone and shares no code with the
program: it is the independent side of the byte-for-byte report tests.
Run it from anywhere; it writes the files next to itself:

    python3 tests/data/make_lister_expected.py
"""
import os
import struct
from decimal import Decimal, ROUND_HALF_UP

HERE = os.path.dirname(os.path.abspath(__file__))

CODES = bytes(range(1, 31))            # default.dat: 1, 2, ..., 30
GROUP = [None] + [CODES[5 * g - 5:5 * g] for g in range(1, 7)]
RISE = GROUP[1] + GROUP[5]
FALL = GROUP[3]
VALUE_END = GROUP[4] + GROUP[2] + GROUP[6]
PAGE_START = GROUP[4] + RISE
CRLF = b"\r\n"
FORM_FEED_LINE = b"\x0c\r\n"


def single(text):
    """The single-precision value a decimal text is stored as."""
    return struct.unpack("<f", struct.pack("<f", float(text)))[0]


def money(x):
    """Ten-thousandths, rounded half away from zero on the exact value."""
    return int(Decimal(x).scaleb(4).quantize(Decimal(1), rounding=ROUND_HALF_UP))


def using(x, width, decimals):
    """A "####.##"-style field: exact value rounded half away from zero,
    right-aligned; "%" and the full text when too wide."""
    d = Decimal(x).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_UP)
    if d == 0:
        d = abs(d)      # a value that rounds to zero is written without a sign
    s = format(d, "f")
    if len(s) > width:
        return "%" + s
    return s.rjust(width)


def general_single(x):
    """General number text of a single: blank or "-", fewest digits (up to 7)
    that give the value back, no trailing zeros, no 0 before the point."""
    if x == 0:
        return " 0"
    sign = "-" if x < 0 else " "
    a = abs(x)
    for p in range(1, 8):
        s = "%.*e" % (p - 1, a)
        if single(s) == a:
            break
    mant, exp = s.split("e")
    digits = mant.replace(".", "").rstrip("0") or "0"
    e = int(exp)
    if a >= 1e7 or (e < 0 and (-e - 1) + len(digits) > 7):
        m = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return sign + m + "E" + ("-" if e < 0 else "+") + "%02d" % abs(e)
    if e >= 0:
        whole = digits[:e + 1].ljust(e + 1, "0")
        frac = digits[e + 1:]
    else:
        whole = ""
        frac = "0" * (-e - 1) + digits
    return sign + whole + ("." + frac if frac else "")


def plain(x):
    return (general_single(x) + " ").encode()


def read_fixture(path):
    stocks = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0].startswith("#"):
                continue
            if parts[0] == "stock":
                stocks.append({"name": parts[1], "mode": int(parts[2]),
                               "last": single(parts[3]), "file": parts[4], "days": []})
            elif parts[0] == "day":
                date = " " * 8 if parts[1] == "blank" else parts[1]
                high, low, close, vol, sh, lg = (single(t) for t in parts[2:8])
                stocks[-1]["days"].append({"date": date, "high": high, "low": low,
                                           "close": close, "vol": vol, "sh": sh, "lg": lg})
    for s in stocks:
        assert len(s["days"]) == 100, s["name"]
    return stocks


def heading(stock, long_index):
    out = PAGE_START + CRLF + CRLF
    out += b"                     Stock :" + stock["name"].ljust(10).encode() + CRLF
    out += b"             Current Price :" + plain(stock["last"]) + CRLF
    out += b"    Current Long Term Index:" + plain(long_index) + CRLF
    out += CRLF
    out += b"   Date      High      Low     Close    Volume  Sh. Aver Lg. Aver" + CRLF
    out += VALUE_END
    return out


def mark(now, before):
    if money(now) > money(before):
        return RISE
    if money(now) < money(before):
        return FALL
    return b""


def day_line(day, prev, mode):
    price = lambda x: using(x, 7, 2).encode()
    out = b" " + day["date"].encode()
    if mode == 1:
        out += b"  " + price(day["high"]) + b"  " + price(day["low"])
    else:
        out += b" " * 18
    out += b"  " + mark(day["close"], prev["close"]) + price(day["close"]) + VALUE_END
    out += using(day["vol"], 10, 0).encode() if mode != 3 else b" " * 10
    out += b"  " + mark(day["sh"], prev["sh"]) + price(day["sh"]) + VALUE_END
    out += b"  " + mark(day["lg"], prev["lg"]) + price(day["lg"]) + CRLF + VALUE_END
    return out


def report(stock):
    days = stock["days"]
    out = heading(stock, days[0]["lg"])
    lines = 9
    prev = days[0]
    for day in days:
        out += day_line(day, prev, stock["mode"])
        lines += 1
        if lines == 55:
            out += FORM_FEED_LINE + heading(stock, day["lg"])
            lines = 9
        prev = day
    return out + FORM_FEED_LINE


def main():
    for stock in read_fixture(os.path.join(HERE, "lister_fixture.txt")):
        with open(os.path.join(HERE, stock["file"]), "wb") as f:
            f.write(report(stock))


if __name__ == "__main__":
    main()
