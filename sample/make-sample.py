#!/usr/bin/env python3
"""Writes Varnel's bundled sample data: small synthetic GHCN1, GHCN2, GHCN3 and GHCN4 datasets
(GHCN4's monthly precipitation, GMP4, included).

Every station, name, position and value here is invented; the files only copy the
column layouts of NOAA's GHCN monthly files so that every search finds something.
The output is deterministic: run it again and git shows no change.

    python3 sample/make-sample.py          # writes beside this script
"""

import math
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

GHCN3_STRINGS = {
    "TAVG": "ghcnm.tavg.v3.3.0.20261201",
    "TMAX": "ghcnm.tmax.v3.3.0.20261201",
    "TMIN": "ghcnm.tmin.v3.3.0.20261201",
}

V1_YEARS = range(1985, 1989)
V2_YEARS = range(1995, 1999)
V3_YEARS = range(2010, 2014)
V4_YEARS = range(2015, 2019)
GHCN4_STRING = "ghcnm.tavg.v4.0.1.20261201"
COUNTRY_NAMES = {
    101: "ALGERIA",
    403: "CANADA",
    425: "UNITED STATES OF AMERICA",
    617: "SWITZERLAND",
    700: "ANTARCTICA",
}


class Station:
    def __init__(self, country, number, name, lat, lon, elev, attrs, tags, rain):
        self.country = country
        self.number = number  # 8 digits, as in the files (leading zeros kept)
        self.name = name
        self.lat = lat
        self.lon = lon
        self.elev = elev  # metres; -999 = missing
        self.attrs = attrs
        self.tags = set(tags.split())
        self.rain = rain  # typical monthly precipitation, mm

    @property
    def key(self):
        return "%03d%s" % (self.country, self.number)


# Tags say which files list a station:
#   T temperature inventory and v2.mean     P v2.prcp.inv and v2.prcp
#   A v2.prcp.adj.inv and v2.prcp_adj       S v2.slp.inv and v2.slp
#   mx mn  maximum / minimum temperature    ma xa na  adjusted mean / max / min
# Attributes follow the 39-column description of the temperature inventories:
# grid elevation, population class and size, topography, vegetation, location,
# distance to coast, airport, distance to town, grid vegetation, lights class.
STATIONS = [
    Station(101, "60361000", "ALGER PORT", 36.77, 3.06, 12,
            (34, "U", 1365, "FL", "xx", "CO", 1, "A", 6, "WARM CROPS", "C"),
            "T P A S mx mn ma xa na", 60),
    Station(101, "60417000", "SETIF PLATEAU", 36.18, 5.41, 1033,
            (1040, "S", 120, "HI", "xx", "no", -9, "x", -9, "WARM GRASS/SHRUB", "B"),
            "T P S mx mn", 35),
    Station(101, "60571002", "TAMANRASSET OUEST", 22.79, 5.52, -999,
            (1320, "R", -9, "MV", "DE", "no", -9, "x", -9, "SAND DESERT", "A"),
            "T P", 3),
    Station(101, "60620000", "IN SALAH SUD", 27.20, 2.47, 269,
            (280, "R", -9, "FL", "DE", "no", -9, "A", 4, "SAND DESERT", "A"),
            "P A", 2),
    Station(403, "71108000", "VANCOUVER COAST", 49.19, -123.18, 4,
            (61, "U", 1380, "FL", "xx", "CO", 1, "A", 11, "COOL CONIFER", "C"),
            "T P A S mx mn ma xa na", 110),
    Station(403, "71203000", "KELOWNA HILLS", 49.96, -119.38, 430,
            (712, "S", 62, "HI", "xx", "LA", -9, "A", 7, "COOL CONIFER", "B"),
            "T P A mx mn ma", 30),
    Station(403, "71624000", "TORONTO LAKESHORE", 43.67, -79.63, 173,
            (180, "U", 2800, "FL", "xx", "LA", -9, "A", 18, "COOL CROPS", "C"),
            "T P A S mx mn ma xa na", 65),
    Station(403, "71913000", "CHURCHILL BAY", 58.74, -94.07, 29,
            (25, "R", -9, "FL", "xx", "CO", 2, "A", 5, "TUNDRA", "A"),
            "T P S mn", 35),
    Station(403, "71924000", "RESOLUTE ISLAND", 74.72, -94.98, 67,
            (104, "R", -9, "HI", "xx", "CO", 1, "A", 3, "POLAR DESERT", "A"),
            "T S", 12),
    Station(425, "00024233", "SEATTLE SOUND", 47.45, -122.30, 137,
            (98, "U", 1500, "HI", "xx", "CO", 8, "A", 13, "COOL CONIFER", "C"),
            "T P S mx mn ma xa na", 80),
    Station(425, "00094728", "NEW YORK PARK", 40.78, -73.97, 40,
            (16, "U", 7900, "FL", "xx", "CO", 9, "x", -9, "WATER", "C"),
            "T P A S mx mn ma xa na", 95),
    Station(425, "72278000", "PHOENIX DESERT", 33.43, -112.02, 337,
            (354, "U", 1500, "FL", "DE", "no", -9, "A", 6, "HOT DESERT", "C"),
            "T P A mx mn ma", 18),
    Station(425, "72565000", "DENVER PLAINS", 39.77, -104.87, 1611,
            (1625, "U", 1600, "FL", "xx", "no", -9, "A", 12, "COOL GRASS/SHRUB", "C"),
            "T P A S mx mn ma xa na", 35),
    Station(617, "06660000", "ZURICH HILL", 47.38, 8.57, 556,
            (515, "U", 717, "HI", "xx", "LA", 2, "x", -9, "COOL MIXED", "C"),
            "T P S mx mn ma xa na", 95),
    Station(617, "06680000", "SAENTIS PEAK", 47.25, 9.35, 2490,
            (1650, "R", -9, "MT", "xx", "no", -9, "x", -9, "COOL MIXED", "A"),
            "T P S mx mn", 230),
    Station(617, "06700000", "GENEVE LAC", 46.25, 6.13, 420,
            (455, "U", 320, "HI", "xx", "LA", 1, "A", 4, "COOL MIXED", "C"),
            "T P A mx mn ma", 80),
    Station(700, "89009000", "SOUTH POLE PLATEAU", -90.00, 0.00, 2835,
            (2810, "R", -9, "FL", "IC", "no", -9, "x", -9, "ICE", "A"),
            "T S", 1),
    Station(700, "89606000", "VOSTOK RIDGE", -78.45, 106.87, 3488,
            (3470, "R", -9, "FL", "IC", "no", -9, "x", -9, "ICE", "A"),
            "T", 1),
    Station(700, "89664000", "MCMURDO SOUND", -77.85, 166.67, 24,
            (150, "R", -9, "HI", "IC", "CO", 1, "x", -9, "ICE", "A"),
            "T P S mx mn", 15),
]


def noise(*label):
    """A deterministic number in [0, 1) for a label."""
    return zlib.crc32(repr(label).encode("ascii")) / 2**32


def signed_noise(*label):
    return 2.0 * noise(*label) - 1.0


def description(attrs):
    grelev, popcls, pop, topo, stveg, stloc, ocndis, airstn, towndis, grveg, popcss = attrs
    text = "%5d%s%5d%s%s%s%2d%s%2d%-16s%s" % (
        grelev, popcls, pop, topo, stveg, stloc, ocndis, airstn, towndis, grveg, popcss)
    assert len(text) == 39, text
    return text


# --- climate model: smooth seasons plus deterministic noise ---------------------------

def mean_temperature(st, year, month):
    """Monthly mean temperature, degrees C."""
    lat = abs(st.lat)
    elev = max(st.elev, 0)
    annual = 28.0 - 0.55 * max(0.0, lat - 12.0) - 0.0065 * elev
    if st.country == 700:
        annual -= 12.0
    amplitude = min(2.0 + 0.3 * lat, 18.0)
    phase = math.cos(2 * math.pi * (month - 1) / 12.0)
    seasonal = -amplitude * phase if st.lat >= 0 else amplitude * phase
    return annual + seasonal + 1.5 * signed_noise("t", st.key, year, month)


def daily_range(st, month):
    return 8.0 + 4.0 * noise("range", st.key, month)


def precipitation(st, year, month):
    """Monthly precipitation, mm."""
    season = 1.0 + 0.4 * math.cos(2 * math.pi * (month - 1) / 12.0)
    return st.rain * season * (0.3 + 1.4 * noise("p", st.key, year, month))


def sea_level_pressure(st, year, month):
    """Monthly mean sea-level pressure, hPa."""
    base = 990.0 if st.country == 700 else 1015.0
    return base + 6.0 * signed_noise("slp", st.key, year, month)


def missing(kind, st, year, month, share=0.04):
    return noise("missing", kind, st.key, year, month) < share


# --- GHCN2 -----------------------------------------------------------------------------

def v2_series(st, kind, years, dup="0"):
    """Rows (dup, year, [12 values in file units]) of one station's series."""
    rows = []
    for year in years:
        values = []
        for month in range(1, 13):
            if missing(kind + dup, st, year, month):
                values.append(-9999)
                continue
            if kind in ("mean", "max", "min"):
                t = mean_temperature(st, year, month)
                if kind == "max":
                    t += daily_range(st, month) / 2
                elif kind == "min":
                    t -= daily_range(st, month) / 2
                if dup != "0":
                    t += 0.3 * signed_noise("dup", st.key, year, month)
                values.append(round(t * 10))
            elif kind == "prcp":
                p = precipitation(st, year, month)
                values.append(-8888 if p < 1.0 else round(p * 10))
            elif kind == "slp":
                values.append(round(sea_level_pressure(st, year, month) * 10))
        rows.append((dup, year, values))
    return rows


def adjusted(st, kind, rows):
    """An adjusted copy: a small step per station, trace and missing values kept."""
    step = round(4 * signed_noise("adj", kind, st.key))
    out = []
    for dup, year, values in rows:
        out.append((dup, year, [v if v in (-9999, -8888) else v + step for v in values]))
    return out


def v2_data_line(st, dup, year, values):
    line = "%s%s%4d%s" % (st.key, dup, year, "".join("%5d" % v for v in values))
    assert len(line) == 76, line
    return line


def pick_failures(st, kind, rows, count):
    """Moves `count` values of a series into QC failures; returns (dup, year, month, value)."""
    failures = []
    candidates = [(noise("qc", kind, st.key, dup, year, m), i, m)
                  for i, (dup, year, values) in enumerate(rows)
                  for m in range(12) if values[m] not in (-9999, -8888)]
    for _, i, m in sorted(candidates)[:count]:
        dup, year, values = rows[i]
        bad = values[m]
        if kind == "prcp":
            bad = bad * 6 + 1500
        elif kind == "slp":
            bad = bad - 420
        else:
            bad = bad + (150 if noise("sign", st.key, year, m) < 0.5 else -150)
        values[m] = -9999
        failures.append((dup, year, m + 1, bad))
    return sorted(failures)


FLAG_LETTERS = "OSTXD"


def v2_flag_line(st, kind, dup, year, month, value):
    letter = FLAG_LETTERS[int(noise("letter", kind, st.key, year, month) * len(FLAG_LETTERS))]
    if kind == "slp":
        line = "%s%s%4d%02d%8d %s" % (st.key, dup, year, month, value, letter)
        assert len(line) == 28, line
    else:
        line = "%s%s%4d%02d%6d %s" % (st.key, dup, year, month, value, letter)
        assert len(line) == 26, line
    # Some QC lines carry a score past the columns a search keeps.
    if noise("long", kind, st.key, year, month) < 0.35:
        line += " z=%4.1f" % (3.0 + 3.0 * noise("z", kind, st.key, year, month))
    return line


def v2_inventory_line(st, temperature):
    if temperature:
        name = "%-30s" % st.name
    else:
        # Precipitation and pressure inventories: a 20-character station name and the
        # country name cut to 10 characters.
        name = "%-20s%-10s" % (st.name, COUNTRY_NAMES[st.country][:10])
    line = "%s %s%7.2f%8.2f%5d" % (st.key, name, st.lat, st.lon, st.elev)
    assert len(line) == 62, line
    if temperature:
        line += description(st.attrs)
        assert len(line) == 101, line
    return line


def write(path, lines, crlf=False, last_end=True):
    end = "\r\n" if crlf else "\n"
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write(end.join(lines))
        if lines and last_end:
            f.write(end)


def make_ghcn2(root):
    os.makedirs(root, exist_ok=True)
    files = {}

    def with_tag(tag):
        return [s for s in STATIONS if tag in s.tags]

    files["v2.temperature.inv"] = [v2_inventory_line(s, True) for s in with_tag("T")]
    files["v2.prcp.inv"] = [v2_inventory_line(s, False) for s in with_tag("P")]
    files["v2.prcp.adj.inv"] = [v2_inventory_line(s, False) for s in with_tag("A")]
    files["v2.slp.inv"] = [v2_inventory_line(s, False) for s in with_tag("S")]

    def series_files(kind, tag, adj_tag, data, adj, flags, flag_count, pre1997=None):
        data_lines, adj_lines, flag_lines, pre_lines = [], [], [], []
        for st in with_tag(tag):
            rows = v2_series(st, kind, V2_YEARS)
            if kind == "mean" and st.number == "06660000":
                # A second source for one station: duplicate digit 1.
                rows += v2_series(st, kind, V2_YEARS[:2], dup="1")
            failures = pick_failures(st, kind, rows, flag_count(st))
            for dup, year, month, value in failures:
                line = v2_flag_line(st, kind, dup, year, month, value)
                (pre_lines if pre1997 and year < 1997 else flag_lines).append(line)
            data_lines += [v2_data_line(st, *row) for row in rows]
            if adj and adj_tag in st.tags:
                adj_lines += [v2_data_line(st, *row) for row in adjusted(st, kind, rows)]
        files[data] = data_lines
        if adj:
            files[adj] = adj_lines
        if flags:
            files[flags] = flag_lines
        if pre1997:
            files[pre1997] = pre_lines

    def some(kind):
        # Zero to three failures a station, so some stations have none.
        return lambda st: int(noise("count", kind, st.key) * 4)

    series_files("prcp", "P", "A", "v2.prcp", "v2.prcp_adj", "v2.prcp.failed.qc",
                 some("prcp"), pre1997="v2.prcp.failed.qc_pre1997")
    series_files("slp", "S", None, "v2.slp", None, "v2.slp.failed.qc", some("slp"))
    series_files("mean", "T", "ma", "v2.mean", "v2.mean_adj", "v2.mean.failed.qc", some("mean"))
    series_files("max", "mx", "xa", "v2.max", "v2.max_adj", "v2.max.failed.qc", some("max"))
    series_files("min", "mn", "na", "v2.min", "v2.min_adj", "v2.min.failed.qc", some("min"))

    assert len(files) == 19, sorted(files)
    for name, lines in files.items():
        assert lines == sorted(lines, key=lambda l: l[:11]), name
        write(os.path.join(root, name), lines)


# --- GHCN1 -----------------------------------------------------------------------------
#
# GHCN1 keys a station by a 3-digit country code and a 7-digit number: here the first seven
# digits of the station's GHCN2 number, so leading zeros stay (0002423 for Seattle). The files
# carry the quirks real fixed-width files have: CR LF line ends in the temperature files, a
# last line without a line break, inventory lines running past column 77, a latitude written
# with one decimal, an elevation of -999, stations without flag records and data records
# longer than the 74 columns a search keeps.

V1_ELEMENTS = {  # files stem: (tag, kind)
    "precip": ("P", "prcp"),
    "press.sea": ("S", "slp"),
    "press.sta": ("S mx", "stp"),
    "temp": ("T", "mean"),
}


def v1_number(st):
    return st.number[:7]


def v1_key(st):
    return "%03d%s" % (st.country, v1_number(st))


def v1_stations(tags):
    return [s for s in STATIONS if any(t in s.tags for t in tags.split())]


def v1_inventory_line(st):
    lat = "%6.2f" % st.lat
    if st.number == "89009000":
        lat = "%-6s" % ("%.1f" % st.lat)  # one decimal, then a blank: read as -90.0
    first = 1850 + int(noise("fi", st.key) * 60)
    missing_share = 20.0 * noise("ms", st.key)
    source = 1 + int(noise("ds", st.key) * 3)
    line = "%s  %-25.25s %s %7.2f %4d %4d %4d %4.1f %4d" % (
        v1_key(st), st.name, lat, st.lon, st.elev, first, V1_YEARS[-1], missing_share, source)
    assert len(line) == 77, line
    if noise("longinv", st.key) < 0.3:
        line += " %s" % COUNTRY_NAMES[st.country][:12]  # past column 77: ignored
    return line


def v1_value(st, kind, year, month):
    if missing("v1" + kind, st, year, month):
        return -9999
    if kind == "prcp":
        return round(precipitation(st, year, month) * 10)
    if kind == "slp":
        return round(sea_level_pressure(st, year, month) * 10)
    if kind == "stp":
        elev = max(st.elev, 0)
        return round((sea_level_pressure(st, year, month) - elev / 8.3) * 10)
    return round(mean_temperature(st, year, month) * 10)


def v1_data_lines(st, kind):
    lines = []
    for year in V1_YEARS:
        line = "%s%4d%s" % (v1_key(st), year,
                            "".join("%5d" % v1_value(st, kind, year, m) for m in range(1, 13)))
        assert len(line) == 74, line
        if noise("longdat", kind, st.key, year) < 0.2:
            line += " QC=%02d" % int(noise("qcn", st.key, year) * 100)  # cut after column 74
        lines.append(line)
    return lines


def v1_flag_lines(st, kind):
    """A flag per month for the years some value of the station failed quality control."""
    lines = []
    if noise("noflags", kind, st.key) < 0.3:
        return lines  # a station without flag records
    for year in V1_YEARS:
        flags = ["    " + ("X" if noise("v1flag", kind, st.key, year, m) < 0.08 else " ")
                 for m in range(1, 13)]
        if any(f.strip() for f in flags):
            line = "%s%4d%s" % (v1_key(st), year, "".join(flags))
            assert len(line) == 74, line
            lines.append(line)
    return lines


def make_ghcn1(root):
    os.makedirs(root, exist_ok=True)
    for stem, (tags, kind) in V1_ELEMENTS.items():
        stations = v1_stations(tags)
        inv = [v1_inventory_line(s) for s in stations]
        flag = [l for s in stations for l in v1_flag_lines(s, kind)]
        data = [l for s in stations for l in v1_data_lines(s, kind)]
        crlf = stem == "temp"
        for lines in (inv, flag, data):
            assert lines == sorted(lines, key=lambda l: l[:10])
        write(os.path.join(root, stem + ".statinv"), inv, crlf=crlf)
        write(os.path.join(root, stem + ".flag"), flag, crlf=crlf)
        # The precipitation data file ends without a line break after its last line.
        write(os.path.join(root, stem + ".data"), data, crlf=crlf,
              last_end=stem != "precip")


# --- GHCN3 -----------------------------------------------------------------------------

def v3_inventory_line(st, blank_attrs=False):
    attrs = " " * 39 if blank_attrs else description(st.attrs)
    line = "%s %8.4f %9.4f %6.1f %-30s%s" % (
        st.key, st.lat, st.lon, float(st.elev), st.name, attrs)
    assert len(line) == 107, line
    return line


SOURCE_FLAGS = {101: "C", 403: "C", 425: "U", 617: "K", 700: "W"}


def v3_data_lines(st, element, adjusted_edition):
    kind = {"TAVG": "mean", "TMAX": "max", "TMIN": "min"}[element]
    step = 0.05 * round(8 * signed_noise("v3adj", element, st.key)) if adjusted_edition else 0.0
    lines = []
    for year in V3_YEARS:
        cells = []
        for month in range(1, 13):
            # One December in a station's record is missing, so some lines end in blanks.
            last_december = month == 12 and year == V3_YEARS[-1] and noise("dec", st.key) < 0.5
            if missing("v3" + element, st, year, month) or last_december:
                cells.append("-9999   ")
                continue
            t = mean_temperature(st, year, month)
            if kind == "max":
                t += daily_range(st, month) / 2
            elif kind == "min":
                t -= daily_range(st, month) / 2
            value = round((t + step) * 100)
            dm, qc = " ", " "
            r = noise("v3flag", element, st.key, year, month)
            if r < 0.03:
                if adjusted_edition:
                    cells.append("-9999   ")  # values failing QC are dropped from the adjusted edition
                    continue
                qc = "O"
            elif r < 0.06:
                dm = "a"  # a few days missing in the month
            source = " " if adjusted_edition and r > 0.9 else SOURCE_FLAGS[st.country]
            cells.append("%5d%s%s%s" % (value, dm, qc, source))
        line = "%s%4d%s%s" % (st.key, year, element, "".join(cells))
        assert len(line) == 115, line
        lines.append(line)
    return lines


def make_ghcn3(root):
    os.makedirs(root, exist_ok=True)
    plan = {  # element: (tag of unadjusted stations, tag of adjusted stations)
        "TAVG": ("T", "ma"),
        "TMAX": ("mx", "xa"),
        "TMIN": ("mn", "na"),
    }
    for element, (tag, adj_tag) in plan.items():
        stem = GHCN3_STRINGS[element]
        for suffix, wanted, adjusted_edition in (("qcu", tag, False), ("qca", adj_tag, True)):
            stations = [s for s in STATIONS if wanted in s.tags]
            inv, dat = [], []
            for st in stations:
                inv.append(v3_inventory_line(st, blank_attrs=st.number == "89606000"))
                dat += v3_data_lines(st, element, adjusted_edition)
            if element == "TMAX" and adjusted_edition:
                # An inventory line without data lines, as the real files have some.
                phoenix = next(s for s in STATIONS if s.number == "72278000")
                inv.append(v3_inventory_line(phoenix))
                inv.sort(key=lambda l: l[:11])
            for lines in (inv, dat):
                assert lines == sorted(lines, key=lambda l: l[:11])
            write(os.path.join(root, "%s.%s.inv" % (stem, suffix)), inv)
            write(os.path.join(root, "%s.%s.dat" % (stem, suffix)), dat)


# --- GHCN4 -----------------------------------------------------------------------------
#
# GHCN4 names a station by an 11-character identifier: two characters of country (FIPS, as
# NOAA's files use), one of network, eight of station. The sample's identifiers are invented
# in that shape; Seattle has a neighbour whose identifier differs only in its last character,
# and a US station of the CoCoRaHS kind ("US1...") sorts before the "USC"/"USW" ones, digits
# before letters. An unknown elevation is 9999.0 (Tamanrasset); one inventory line carries a
# mark in column 69, as some of NOAA's do.

V4_COUNTRY = {101: "AG", 403: "CA", 425: "US", 617: "SZ", 700: "AY"}
V4_IDS = {
    "60361000": "AG000060361", "60417000": "AG000060417", "60571002": "AG000060571",
    "71108000": "CA001108000", "71203000": "CA001120300", "71624000": "CA006162400",
    "71913000": "CA005191300", "71924000": "CA002392400",
    "00024233": "USW00024233", "00094728": "USW00094728", "72278000": "USW00023183",
    "72565000": "USW00023062",
    "06660000": "SZ000006660", "06680000": "SZ000006680", "06700000": "SZ000006700",
    "89009000": "AYM00089009", "89606000": "AYM00089606", "89664000": "AYM00089664",
}


class V4Station:
    def __init__(self, id, name, lat, lon, elev, twin, mark=""):
        self.id, self.name, self.lat, self.lon, self.elev = id, name, lat, lon, elev
        self.twin = twin  # the sample station whose climate it shares
        self.mark = mark

    @property
    def key(self):
        return self.id


def v4_stations():
    stations = []
    for st in STATIONS:
        if st.number not in V4_IDS or "T" not in st.tags:
            continue
        elev = 9999.0 if st.elev == -999 else float(st.elev)
        mark = "*" if st.number == "06680000" else ""
        stations.append(V4Station(V4_IDS[st.number], st.name, st.lat, st.lon, elev, st, mark))
    seattle = next(s for s in STATIONS if s.number == "00024233")
    stations.append(V4Station("USW00024234", "SEATTLE FIELD", 47.53, -122.30, 5.0, seattle))
    stations.append(V4Station("US1WAKG0001", "KENT VALLEY", 47.38, -122.23, 12.0, seattle))
    return sorted(stations, key=lambda s: s.id)


def v4_inventory_line(st):
    line = "%s %8.4f %9.4f %6.1f %-30s" % (st.id, st.lat, st.lon, st.elev, st.name)
    assert len(line) == 68, line
    return line + st.mark


def v4_data_lines(st, adjusted_edition):
    step = 0.05 * round(8 * signed_noise("v4adj", st.id)) if adjusted_edition else 0.0
    lines = []
    for year in V4_YEARS:
        cells = []
        for month in range(1, 13):
            if missing("v4" + ("f" if adjusted_edition else "u"), st.twin, year, month):
                cells.append("-9999   ")
                continue
            t = mean_temperature(st.twin, year, month) + 0.2 * signed_noise("v4", st.id, year)
            value = round((t + step) * 100)
            qc = "O" if not adjusted_edition and noise("v4qc", st.id, year, month) < 0.03 else " "
            cells.append("%5d %s%s" % (value, qc, "G" if adjusted_edition else "3"))
        line = "%s%4d%s%s" % (st.id, year, "TAVG", "".join(cells))
        assert len(line) == 115, line
        lines.append(line)
    return lines


def make_ghcn4(root):
    os.makedirs(root, exist_ok=True)
    stations = v4_stations()
    for suffix, adjusted_edition in (("qcu", False), ("qcf", True)):
        # The adjusted edition leaves out the stations without a homogenized series.
        chosen = [s for s in stations if not adjusted_edition or "ma" in s.twin.tags]
        inv = [v4_inventory_line(s) for s in chosen]
        dat = [l for s in chosen for l in v4_data_lines(s, adjusted_edition)]
        for lines in (inv, dat):
            assert lines == sorted(lines, key=lambda l: l[:11])
        write(os.path.join(root, "%s.%s.inv" % (GHCN4_STRING, suffix)), inv)
        write(os.path.join(root, "%s.%s.dat" % (GHCN4_STRING, suffix)), dat)


# --- GHCN4 precipitation (GMP4) -------------------------------------------------------
#
# NOAA's monthly precipitation of GHCN-M version 4: an inventory, and one file of fixed
# columns (separated by commas) per station, ID.csv, one line per month with data: a month
# without data is absent. Values are tenths of a millimetre, -1 a trace. The sample's stations
# are those of its GHCN4 files that have precipitation, and three more: a CoCoRaHS station
# whose identifier holds "_" and whose name holds a comma, one in Brazil whose identifier
# holds "-", and one in Japan. Seattle moved in July 2016: its lines before then give its old
# position. Tamanrasset's elevation is -999.9 (unknown); desert months often hold a trace.

GMP4_DIR = "ghcn4p"
GMP4_INVENTORY = "ghcn-m_v4_prcp_inventory.txt"
GMP4_YEARS = range(2010, 2019)
GMP4_STATES = {"CA001108000": "BC", "CA001120300": "BC", "CA006162400": "ON",
               "CA005191300": "MB", "USW00024233": "WA", "USW00094728": "NY",
               "USW00023183": "AZ", "USW00023062": "CO", "US1WAKG_001": "WA"}
GMP4_WMO = {"USW00024233": "72793", "USW00094728": "72505", "USW00023183": "72278",
            "USW00023062": "72565", "CA001108000": "71892", "SZ000006660": "06660",
            "AG000060361": "60361"}


class Gmp4Station:
    def __init__(self, id, name, lat, lon, elev, twin, years, source):
        self.id, self.name, self.lat, self.lon, self.elev = id, name, lat, lon, elev
        self.twin, self.years, self.source = twin, years, source


def gmp4_stations():
    by_number = {st.number: st for st in STATIONS}
    stations = []
    for number, id in V4_IDS.items():
        st = by_number[number]
        if "P" not in st.tags:
            continue
        elev = -999.9 if st.elev == -999 else float(st.elev)
        # The years of each record differ: some begin later than others.
        first = GMP4_YEARS[0] + int(4 * noise("gmp4 first", id))
        stations.append(Gmp4Station(id, st.name, st.lat, st.lon, elev, st,
                                    range(first, GMP4_YEARS[-1] + 1),
                                    "D" if id.startswith("US") else "M"))
    seattle = by_number["00024233"]
    stations.append(Gmp4Station("US1WAKG_001", "KENT 1.2 SE, WA", 47.37, -122.22, 12.0,
                                seattle, range(2014, 2019), "D"))
    geneve = by_number["06700000"]
    stations.append(Gmp4Station("BR00B4-0010", "RIO DE JANEIRO ALTO", -22.95, -43.21, 31.0,
                                geneve, range(2012, 2018), "R"))
    stations.append(Gmp4Station("JA000047662", "TOKYO BAY", 35.69, 139.75, 36.0, geneve,
                                range(2010, 2019), "W"))
    return sorted(stations, key=lambda s: s.id)


def gmp4_position(st, year, month):
    """Latitude, longitude and elevation of a month's line: Seattle's moved in July 2016."""
    if st.id == "USW00024233" and (year, month) < (2016, 7):
        return 47.4444, -122.3139, 113.1
    return st.lat, st.lon, st.elev


def gmp4_lines(st):
    lines = []
    desert = st.twin.rain < 20
    for year in st.years:
        for month in range(1, 13):
            if missing("gmp4", st.twin, year, month, 0.12) or noise("gmp4 gap", st.id, year,
                                                                   month) < 0.05:
                continue
            tenths = round(10 * precipitation(st.twin, year, month) *
                           (0.8 + 0.4 * noise("gmp4", st.id, year, month)))
            if desert and noise("gmp4 trace", st.id, year, month) < 0.3:
                tenths = -1
            source = st.source
            mflag = " "
            if source == "D" and noise("gmp4 m", st.id, year, month) < 0.15:
                mflag = "ABCDE"[int(5 * noise("gmp4 days", st.id, year, month))]
            qc = "K" if noise("gmp4 qc", st.id, year, month) < 0.03 else " "
            index = {"D": 1204, "M": 115702, "R": 98123, "W": 120411}[source]
            lat, lon, elev = gmp4_position(st, year, month)
            line = "%s,%40s,%9.4f,%10.4f,%8.1f,%04d%02d,%6d,%s,%s,%s,%06d" % (
                st.id, '"%s"' % st.name, lat, lon, elev, year, month, tenths, mflag, qc,
                source, index)
            assert len(line) == 109, line
            lines.append(line)
    return lines


def gmp4_inventory_line(st, lines):
    years = sorted({int(l[83:87]) for l in lines})
    line = "%s %8.4f %9.4f %6.1f %2s %-38s %5s %4d %4d" % (
        st.id, st.lat, st.lon, st.elev, GMP4_STATES.get(st.id, ""), st.name,
        GMP4_WMO.get(st.id, "99999"), years[0], years[-1])
    assert len(line) == 95, line
    return line


def make_gmp4(root):
    os.makedirs(root, exist_ok=True)
    inventory = []
    for st in gmp4_stations():
        lines = gmp4_lines(st)
        assert lines == sorted(lines, key=lambda l: l[83:89])
        write(os.path.join(root, st.id + ".csv"), lines)
        inventory.append(gmp4_inventory_line(st, lines))
    write(os.path.join(root, GMP4_INVENTORY), inventory)


def main():
    write(os.path.join(HERE, "GHCN1.ini"), ["ghcn1"], crlf=True)
    write(os.path.join(HERE, "GHCN2.ini"), ["ghcn2"], crlf=True)
    write(os.path.join(HERE, "GHCN3.ini"),
          ["ghcn3", GHCN3_STRINGS["TAVG"], GHCN3_STRINGS["TMAX"], GHCN3_STRINGS["TMIN"]],
          crlf=True)
    make_ghcn1(os.path.join(HERE, "ghcn1"))
    write(os.path.join(HERE, "GHCN4.ini"), ["ghcn4", GHCN4_STRING, GMP4_DIR], crlf=True)
    make_ghcn2(os.path.join(HERE, "ghcn2"))
    make_ghcn3(os.path.join(HERE, "ghcn3"))
    make_ghcn4(os.path.join(HERE, "ghcn4"))
    make_gmp4(os.path.join(HERE, GMP4_DIR))


if __name__ == "__main__":
    main()
