#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/NAME/.

Inputs that a fuzzer finds later are added beside them by hand (see
scripts/fuzz.sh); this script only rewrites the files whose names start with
"seed-".
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEP = b"\n%%%\n"


def put(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(data)


def fnv1a(b):
    h = 2166136261
    for x in b:
        h ^= x
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def block_payload(started=1, names=(), posting=b"12/11/26", cells=0):
    i16 = lambda v: struct.pack("<h", v)
    text = lambda s: struct.pack("<I", len(s)) + s
    p = b"".join(i16(i) for i in range(16)) + b"".join(i16(16 * i) for i in range(16))
    all_names = [b""] + list(names) + [b""] * (44 - len(names))
    p += b"".join(text(n) for n in all_names)
    recnos = [0] + list(range(1, len(names) + 1)) + [0] * (44 - len(names))
    p += b"".join(i16(v) for v in recnos)              # StockRecNo
    p += b"".join(i16(0) for _ in range(45))           # StockRecNoCopy
    p += b"".join(struct.pack("<q", 125000) for _ in range(45))  # LastPrices
    for _ in range(5):                                 # periods, lookbacks, reserved
        p += b"".join(i16(0) for _ in range(45))
    p += i16(1) + i16(started)                         # CommandBarEnabled, StartedFromMenu
    p += b"".join(i16(0) for _ in range(45))           # BaseRecords
    p += text(posting) + i16(len(names))               # PostingDate, StockCount
    p += struct.pack("<I", cells) + b"".join(i16(7) for _ in range(cells))
    p += i16(1) + i16(0)                               # MainWindow, CommandBarEnabledCopy
    return p


def block(payload):
    return b"VXHB" + struct.pack("<HII", 1, len(payload), fnv1a(payload)) + payload


def header(name, base, mode=1, last=41.5):
    return name.ljust(10).encode() + struct.pack("<hhhfhhh", 20, 5, 5, last, 2, mode, base)


def day(date, close, signal=3):
    return date.ljust(8).encode() + struct.pack("<ffffffh", close + 1, close - 1, close, 1500,
                                                close - 0.5, close - 0.25, signal)


def days(n, start=10.0):
    return b"".join(day("%02d/%02d/26" % (1 + i // 28, 1 + i % 28), start + (i % 7) - 3)
                    for i in range(n))


CODES = b"27,64,0,0,0\r\n1,2,3,4,5\r\n27,52,0,0,0\r\n6,7,8,9,10\r\n27,53,0,0,0\r\n11,12,13,14,15\r\n"

# The hand-over block, binary.
put("fuzz_handover_binary", "fresh", block(block_payload(started=0)))
put("fuzz_handover_binary", "menu", block(block_payload(names=[b"ACME", b"BETA"], cells=12)))
put("fuzz_handover_binary", "payload-only", b"\x01" + block_payload(names=[b"A,B\\C"]))
damaged = bytearray(block(block_payload()))
damaged[40] ^= 1
put("fuzz_handover_binary", "damaged", bytes(damaged))

# The hand-over block, text.
put("fuzz_handover_text", "menu", b"StartedFromMenu=1\nStockCount=2\nStockNames=,ACME,BETA\n"
    b"LastPrices=0,12.5,-.0001\nPostingDate=12/11/26\n")
put("fuzz_handover_text", "escapes", b"StockNames=,A\\,B,C\\\\D,E\\nF\r\nPostingDate=x\\ny\nMainWindowBuffer=1,2,-3\n"
    b"StockRecNo=1,99999,-99999,x\nLastPrices=99999999999999999999,1e300,-1D-5,.5\n")

# Number texts.
for name, text in [("plain", b" 12.5"), ("exponent", b"-1.234568E+07"), ("double", b"1D+16 rest"),
                   ("blank-ends", b"  34  56"), ("letter-e", b"1E"), ("tiny", b"1e-400"),
                   ("huge", b"-9e99999"), ("point", b".5"), ("bytes", b"\x00\x00\xc0\x7f\x01\x02\x03\x04")]:
    put("fuzz_numtext", name, text)

# default.dat.
put("fuzz_default_dat", "one-to-thirty", b",".join(str(i).encode() for i in range(1, 31)) + b"\r\n")
put("fuzz_default_dat", "printer", CODES + b"\x1a")
put("fuzz_default_dat", "too-few", b"1 2 3\n")
put("fuzz_default_dat", "bad-code", b"256" + b",0" * 29)

# The stock database, and a stock added to it.
hdr = header("ACME", 1) + header("BETA", 101, mode=2) + header("BOLT", 201, mode=3)
dat = days(300)
put("fuzz_stockdb", "three", b"1\r\n3\r\n2\r\n" + SEP + hdr + SEP + dat + SEP + b"NEW".ljust(12, b"\0") + bytes([20, 5, 5, 1, 2]))
put("fuzz_stockdb", "ctrl-z", b"2,1\x1a3" + SEP + hdr + SEP + dat + SEP + b"acme")
put("fuzz_stockdb", "missing-slots", b"1 2 3" + SEP + hdr + SEP + days(250) + SEP + b"NEW")
put("fuzz_stockdb", "bad-item", b"1\r\n0\r\n" + SEP + hdr + SEP + dat + SEP + b"")
put("fuzz_stockdb", "empty", SEP + SEP + SEP + b"FIRST")

# vxdrive: script and command line.
put("fuzz_vxdrive", "script", b"# a script\nkey Enter\n  key Down 3\r\ntype a b \nclick 80 25\n"
    b"expect  Total: 5 \ndump\nkey #\ntype \xc3\xa9\xc2\xa3x\n" + SEP +
    b"lister\0--dir\0demo\0--script=s.txt\0--date\00002/29/2024\0--printer-status\0000x28\0--attrs")
put("fuzz_vxdrive", "bad", b"key Enter 0\npress Esc\n" + SEP + b"stock\0--fast")
put("fuzz_vxdrive", "help", b"key F10 100000\n" + SEP + b"--help\0-h")

# LISTER run: default.dat, stock files, keys, block.
ENTER, ESC, DOWN, UP = b"\x00", b"\x01", b"\x02", b"\x03"
db = b"1\r\n3\r\n2\r\n" + SEP + hdr + SEP + dat
put("fuzz_lister", "print-two", CODES + SEP + db + SEP + ENTER + ENTER + DOWN + ENTER + ENTER + ESC + SEP)
put("fuzz_lister", "missing-slots", CODES + SEP + b"1 2 3" + SEP + hdr + SEP + days(250) + SEP +
    DOWN + DOWN + ENTER + ENTER + b"\x0b" + UP + ENTER + ENTER + ESC + SEP)
put("fuzz_lister", "bad-codes", b"1 2 3" + SEP + db + SEP + ENTER + ENTER + b"\x0b" + ESC + SEP)
put("fuzz_lister", "not-from-menu", CODES + SEP + db + SEP + ENTER + SEP + b"StartedFromMenu=0\n")
put("fuzz_lister", "retry-cancel", CODES + SEP + db + SEP + ENTER + b"\x08\x08" + ENTER + ENTER + b"\x08" + ENTER + SEP)

# folio.dat, and a purchase: name NUL date NUL shares commission price last.
FOLIO = (b'3\r\n"ACME","01/05/91",100,25,600,12.5,0\r\n"BOLT","02/11/91",1.234568E+07,1234567.8901,.5,.1234,-3\r\n'
         b'"CEDAR","3/1/92  ",50,0,0,7.125,30\r\n')
put("fuzz_folio_dat", "three", FOLIO + SEP + b"BOLT\x0004/01/91\x00\x10\x02\x30\x05")
put("fuzz_folio_dat", "hand-edited", b' 2 \n ACME , 1/5/91,1e2,25,600,12.5,0\r\nAB"C,"x"y, 5 ,0,1D3,-.5,1\r\n\x1a3'
    + SEP + b'Q"\r\x1a\x00"\n\x00\x01\x02\x03\x04')
put("fuzz_folio_dat", "empty-portfolio", b"0\r\n" + SEP + b"FIRST")
put("fuzz_folio_dat", "refused", b"2\r\n" + b'"A","1",1,2,3,4,x\r\n' + SEP + b"")
put("fuzz_folio_dat", "huge", b'1\r\n"BIG","",3.4028235E+38,922337203685477.5807,-922337203685477.5808,'
    b'900719925474.0993,1e300\r\n' + SEP + b"\xff\x00\x00\xff\xfe\xfd\xfc")

# infeed.dat.
put("fuzz_infeed_dat", "demo", b"0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n")
put("fuzz_infeed_dat", "no-date", b" 0 , 9\n0,0\r22,29\r\n\r\n32,39,42,49,52,60 trailing\x1a")
put("fuzz_infeed_dat", "damaged", b"0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n60,52\r\n")
put("fuzz_infeed_dat", "too-wide", b"0,80\r\n1,2,3,4,5,6,7,8,9,10,11")

# Import lines: the quote file, mask columns, number texts.
def quote(name, date, high, low, close, vol):
    return b"%-10s  %-8s  %8s  %8s  %8s  %9s" % (name, date, high, low, close, vol)

DEMO_COLS = bytes([0, 9, 12, 19, 22, 29, 32, 39, 42, 49, 52, 60])
QUOTES = b"\r\n".join([quote(b"ACME", b"12/01/93", b"12 3/8", b"11 1/2", b"12", b"1,234,500"),
                       quote(b"BETA", b"12/01/93", b"40", b"39.5", b"39.75", b"800"),
                       b"", quote(b"", b"", b"1", b"1", b"1", b"0"),
                       quote(b"GAMMA", b"12/01/93", b"0", b"1", b"1", b"1")]) + b"\r\n"
put("fuzz_import_lines", "demo", QUOTES + SEP + DEMO_COLS + SEP + b"12 3/8\n3/0\n1,234\n1e39\n 4 5/\n/\n-7 1/2")
put("fuzz_import_lines", "line-ends", b"a\rb\nc\r\n\r\nd\x00e\tf\x7f" + b"x" * 300 + b"\x1aafter" + SEP +
    bytes([0xfe, 5, 70, 79, 100, 50, 0x80, 0x7f, 3, 3, 0, 0]) + SEP + b"")
put("fuzz_import_lines", "many", b"1 2 3\n" * 160 + SEP + bytes([0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7]) + SEP + b"1/2")
put("fuzz_delimited", "broker", b'\xef\xbb\xbfSymbol,Name,Date,Open,High,Low,Close,Volume\nACME,"ACME, INC.",2026-12-14,1,2,1,1.5,100\n'
    b'BETA,"SAY ""HI""",2026-12-14,1,2,1,1.5,"1,000"\n\n' + SEP + b'"BLUE CORP","BETA"\r\n"A ""B""","C"\r\n')
put("fuzz_delimited", "semicolon", b'Name;Date;High;Low;Close;Volume\nACME;04.12.2026;1.231,50;12,00;12,25;1.234.500\n'
    b'"unclosed;x\n  "Q"  x;;\t\n' + SEP + b'"A",B\r\n')
put("fuzz_delimited", "tabs", b"ACME\t12/14/26\t12.5\t12\t12.25\t1000\nLONGER NAME\t12/14/26\t100.5\t99\t100\t1000\n" +
    b"x," * 200 + SEP + b'\n\n"A","B"\n"A","C"')

# The program runs. Key bytes: printable ones are typed; others pick keys.
RIGHT, TAB, F1 = b"\x08", b"\x0a", b"\x0b"
STOCKS = b"1\r\n3\r\n2\r\n" + SEP + hdr + SEP + dat

# AMENDER: stock files, keys, block.
put("fuzz_amender", "delete-insert", STOCKS + SEP + ENTER + ENTER + ENTER + ENTER + DOWN + ENTER + RIGHT + ENTER +
    ESC + ESC + ENTER + SEP)
put("fuzz_amender", "edit", STOCKS + SEP + DOWN + ENTER + ENTER + DOWN + DOWN + ENTER + RIGHT + RIGHT + ENTER +
    b"12/01/93" + ENTER + b"15.5" + ENTER + b"14" + ENTER + b"1e39" + ENTER + b"1,000" + ENTER + ENTER + ESC + SEP)
put("fuzz_amender", "missing-slots", b"1 2 3" + SEP + hdr + SEP + days(250) + SEP + DOWN + DOWN + ENTER + ENTER +
    b"\x07" + ENTER + ENTER + SEP)
put("fuzz_amender", "not-from-menu", STOCKS + SEP + ENTER + SEP + b"StartedFromMenu=0\n")

# FOLIO: folio.dat ("-" for none), keys, block.
FOLIO_BLOCK = (b'CommandBarEnabled=1\nStockCount=4\nStockNames=,ACME,B"LT,CEDAR\x1a,DELTA\n'
               b"LastPrices=0,13.25,15,7.5,101\n")
put("fuzz_folio", "buy-quoted-name", FOLIO + SEP + b"A" + DOWN + ENTER + b"01/05/91" + ENTER + b"100" + ENTER +
    b"600" + ENTER + b"25" + ENTER + ENTER + b"c" + b"Q" + SEP + FOLIO_BLOCK)
put("fuzz_folio", "buy-into-none", b"-" + SEP + b"a" + DOWN + DOWN + ENTER + b"1/2/93" + ENTER + b"5" + ENTER +
    b"50.5" + ENTER + b"1" + ENTER + ENTER + b"Q" + SEP + FOLIO_BLOCK)
put("fuzz_folio", "edit-div-delete", FOLIO + SEP + b"E" + DOWN + ENTER + ENTER + b"99999999" + ENTER + ENTER +
    ENTER + b"1.5" + ENTER + ENTER + b"+" + ENTER + b"12.25" + ENTER + b"A" + b"D" + DOWN + DOWN + ENTER +
    b"Q" + SEP + FOLIO_BLOCK)
put("fuzz_folio", "refused", b"2\r\nx" + SEP + ENTER + ESC + b"Q" + SEP + FOLIO_BLOCK)
put("fuzz_folio", "bar-off", FOLIO + SEP + b"c" + SEP + b"CommandBarEnabled=0\nStockCount=0\n")

# INFEED: stock files, infeed.dat ("-" for none), the quote file q, keys, block.
DEMO_MASK = b"0,9\r\n12,19\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n"
INFEED_BLOCK = b"PostingDate=12/02/93\n"
put("fuzz_infeed", "post", STOCKS + SEP + DEMO_MASK + SEP + QUOTES + SEP + b"q" + ENTER + ENTER * 6 + SEP +
    INFEED_BLOCK)
put("fuzz_infeed", "no-date-mask", STOCKS + SEP + b"0,9\r\n0,0\r\n22,29\r\n32,39\r\n42,49\r\n52,60\r\n" + SEP +
    QUOTES + SEP + b"q" + ENTER + b"12/03/93" + ENTER + ENTER * 4 + ESC + SEP + INFEED_BLOCK)
put("fuzz_infeed", "make-mask", STOCKS + SEP + b"-" + SEP + QUOTES + SEP + b"q" + ENTER + ENTER + ENTER +
    RIGHT * 9 + ENTER + DOWN + ENTER + RIGHT * 3 + ENTER + RIGHT * 7 + ENTER + F1 + ESC + ENTER + ESC + SEP +
    INFEED_BLOCK)
put("fuzz_infeed", "damaged-mask", STOCKS + SEP + b"0,9\r\n60,52\r\n" + SEP + b"\x00\x1b[0m\xff" * 20 + SEP +
    b"q" + ENTER + ENTER + ESC + ENTER + SEP + b"")
