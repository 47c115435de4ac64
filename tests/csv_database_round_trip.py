#!/usr/bin/env python3
"""The CSV tables and the database read back by other programs' readers.

For a tree of hostile names (the separator, double quotes, CR, LF, bytes that
are not UTF-8, a 255-byte name) and every option set, the exporter runs once
with the plain tables and once with --csv --sqlite. Python's csv module must
read the CSV tables back into exactly the rows of the plain tables (where
those write "?" for a line break the CSV holds the line break itself), and
the database, read with the sqlite3 command, must hold the same rows in the
same order. Without that command the CSV tables are still checked, and the
script then exits 77 (skipped) for the database it could not read. Names
that start like a spreadsheet formula (=, +, -, @, tab, CR) have a ' before
them in the CSV only.

    csv_database_round_trip.py ORVELTA-EXPORT
"""

import csv
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

TABLES = ("Fotos_Vemlo.txt", "Serien_Vemlo.txt")
PHOTO_HEADER = ["URL Foto", "Serienname", "Dateinamenerweiterung", "Foto-Größe in Byte",
                "Foto-Breite", "Foto-Höhe", "Foto-Datei-Erstellungsdatum"]
BOM = b"\xef\xbb\xbf"


def bitmap(width, height):
    return struct.pack("<2sIHHIIiiH", b"BM", 0, 0, 0, 54, 40, width, height, 1) + bytes(8)


def make_tree(root):
    """Files under `root` (bytes), with fixed times: one at midnight UTC."""
    files = {
        b"semi;colon.bmp": bitmap(3, 2),
        b'quo"te "twice".txt': b"12345",
        b"cr\rname.txt": b"1",
        b"lf\nname.TXT": b"22",
        b"bad\xff\xfeutf8.dat": b"333",
        b"p\xc2\xa7ragraph.txt": b"4444",  # the § separator inside a name
        b"n" * 251 + b".bmp": bitmap(640, 480),
        b'fold;er "x"\nzwei/inner.bmp': bitmap(1, 1),
        b'fold;er "x"\nzwei/comma,name': b"",
        b"plain/a.txt": b"abc",
        b"plain/deep/b": b"x" * 1000,
        b"plain/z.txt": b"z",
        b"=1+2.txt": b"55",
        b'=HYPERLINK("h")/+x.=y': b"6",
        b"@a/-b\tc": b"",
    }
    for index, (relative, content) in enumerate(sorted(files.items())):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        midnight = 1118880000  # 2005-06-16 00:00:00 UTC
        stamp = midnight if index == 0 else midnight + 14 * 3600 + 3 * 60 + 22 + 7200 * index
        os.utime(path, (stamp, stamp))


def split_lines(data):
    assert data.endswith(b"\r\n") or data == b"", data[-20:]
    return data.split(b"\r\n")[:-1] if data else []


FORMULA_STARTS = (b"=", b"+", b"-", b"@", b"\t", b"\r")


def guard(value):
    """`value` as a CSV text cell holds it."""
    return b"'" + value if value[:1] in FORMULA_STARTS else value


def unguard(field):
    return field[1:] if field[:1] == b"'" and field[1:2] in FORMULA_STARTS else field


def unbreak(field):
    return field.replace(b"\r", b"?").replace(b"\n", b"?")


def read_csv(data, separator):
    assert data.startswith(BOM), "no byte-order mark"
    text = data[len(BOM):].decode("utf-8", "surrogateescape")
    assert text.endswith("\r\n"), "last line not ended by CR LF"
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=separator.decode("utf-8"),
                           strict=True))
    return [[field.encode("utf-8", "surrogateescape") for field in row] for row in rows]


def iso_as_german(iso):
    """'2005-06-19T14:03:22' as the German date column writes it."""
    date, time = iso.split("T")
    year, month, day = date.split("-")
    text = "%s.%s.%s" % (day, month, year)
    return text if time == "00:00:00" else text + " " + time


def sqlite_rows(database, query):
    """Rows of `query` through the sqlite3 command; every column as hex()
    or NULL, so that no name can split a row."""
    out = subprocess.run(["sqlite3", "-batch", "-noheader", "-separator", "|", "-nullvalue", "NULL",
                          database, query], check=True, capture_output=True).stdout
    rows = []
    for line in out.decode("ascii").splitlines():
        rows.append([None if v == "NULL" else bytes.fromhex(v) for v in line.split("|")])
    return rows


def run_export(exe, args, env):
    done = subprocess.run([exe] + args, env=env, capture_output=True)
    if done.returncode != 0:
        raise AssertionError("%s: exit %d: %s" % (args, done.returncode, done.stderr))


def check(exe, work, options, env, has_sqlite3):
    separator = b";"
    if "--separator" in options:
        separator = options[options.index("--separator") + 1].encode("utf-8")
    quote = b'"' if "--quote" in options else b""
    columns = [True, True, "--no-extension" not in options, "--no-size" not in options,
               "--no-dimensions" not in options, "--no-dimensions" not in options,
               "--no-date" not in options]
    tree = os.path.join(work, "tree")
    database = os.path.join(work, "db.sqlite")

    run_export(exe, options + [tree], env)
    plain = [split_lines(open(os.path.join(tree, t), "rb").read()) for t in TABLES]

    run_export(exe, options + ["--csv", "--sqlite", database, tree], env)
    photos = read_csv(open(os.path.join(tree, TABLES[0]), "rb").read(), separator)
    series = read_csv(open(os.path.join(tree, TABLES[1]), "rb").read(), separator)

    wanted = [name.encode() for name, on in zip(PHOTO_HEADER, columns) if on]
    assert photos[0] == wanted, photos[0]
    assert series[0] == ["Serienname".encode()], series[0]
    photos, series = photos[1:], series[1:]
    assert any(b"\n" in row[0] for row in photos), "fixture lost its line breaks"

    # The CSV holds exactly the plain tables' rows. The tables' own rows
    # carry their file's time of this run, so their dates are not compared.
    assert len(photos) == len(plain[0]), (len(photos), len(plain[0]))
    for row, line in zip(photos, plain[0]):
        assert len(row) == sum(columns), row
        fields = [quote + unbreak(unguard(row[0])) + quote, quote + unbreak(unguard(row[1])) + quote]
        fields += [unbreak(unguard(f)) for f in row[2:]]
        expected = separator.join(fields)
        if os.path.basename(row[0]) in (t.encode() for t in TABLES) and columns[6]:
            expected = expected.rsplit(separator, 1)[0]
            line = line.rsplit(separator, 1)[0]
        assert expected == line, (expected, line)
    assert [quote + unbreak(unguard(r[0])) + quote for r in series] == plain[1]
    if "--path-form" not in options:
        assert any(row[0].startswith(b"'=") for row in photos), "fixture lost its formula names"
    assert all(len(r) == 1 for r in series)

    if not has_sqlite3:
        return
    db_series = sqlite_rows(database, "SELECT hex(name) FROM series ORDER BY id")
    assert sqlite_rows(database, "PRAGMA foreign_key_check") == []
    assert [guard(r[0]) for r in db_series] == [r[0] for r in series]
    hex_or_null = lambda column: "iif(%s IS NULL, NULL, hex(%s))" % (column, column)
    db_photos = sqlite_rows(
        database,
        "SELECT " + ", ".join(hex_or_null(c) for c in (
            "p.path", "s.name", "p.extension", "p.size", "p.width", "p.height", "p.modified", "p.captured")) +
        " FROM photos p JOIN series s ON s.id = p.series_id ORDER BY p.id")
    assert len(db_photos) == len(photos)
    for db, row in zip(db_photos, photos):
        assert db[7] is None, "captured without a capture date"
        present = [db[0], db[1], db[2], db[3], db[4], db[5], db[6]]
        for value, on in zip(present, columns):
            assert (value is not None) == on, (db, columns)
        # The path, the series name and the extension are text cells.
        present[:3] = [None if v is None else guard(v) for v in present[:3]]
        kept = [v for v, on in zip(present, columns) if on]
        if columns[6]:
            kept[-1] = iso_as_german(kept[-1].decode()).encode()
            if os.path.basename(row[0]) in (t.encode() for t in TABLES):
                kept, row = kept[:-1], row[:-1]
        assert kept == row, (kept, row)


def main():
    exe = sys.argv[1]
    has_sqlite3 = shutil.which("sqlite3") is not None
    env = dict(os.environ, TZ="UTC", LC_ALL="de_DE.UTF-8")
    probe = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    if "de_de.utf8" not in probe:
        print("round trip: no de_DE.UTF-8 locale (package locales-all)", file=sys.stderr)
        return 77
    option_sets = [
        [],
        ["--quote", "--path-form", "absolute"],
        ["--path-form", "up", "--separator", "§"],
        ["--path-form", "upup", "--no-extension", "--no-size", "--quote"],
        ["--no-dimensions", "--no-date", "--separator", ","],
        ["--separator", ".", "--threads", "0"],
        ["--separator", "\t", "--no-size", "--no-date"],
    ]
    for options in option_sets:
        with tempfile.TemporaryDirectory() as work:
            make_tree(os.path.join(work, "tree").encode())
            try:
                check(exe, work, options, env, has_sqlite3)
            except (AssertionError, csv.Error, subprocess.CalledProcessError) as failure:
                print("options %s: %s" % (options, failure), file=sys.stderr)
                return 1
    print("round trip: %d option sets" % len(option_sets))
    if not has_sqlite3:
        # The CSV half has run and passed: a skip now, not a pass.
        print("round trip: SKIP: the database was not read back: no sqlite3 command (package sqlite3)")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
