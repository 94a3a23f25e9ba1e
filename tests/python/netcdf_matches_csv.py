"""Opens a search's netCDF file with xarray, as a researcher would, and checks it against the
CSV table of the same data output: every value, flag, time, station ID and elevation.

    netcdf_matches_csv.py FILE.nc FILE.csv FILE.stations.csv

Prints what differs and exits 1, or prints the number of rows checked."""
import sys

import numpy as np
import pandas as pd
import xarray as xr

nc_path, csv_path, stations_path = sys.argv[1:4]
ds = xr.open_dataset(nc_path)
table = pd.read_csv(csv_path, dtype=str, keep_default_na=False)
stations = pd.read_csv(stations_path, dtype=str, keep_default_na=False)
problems = []

ids = [str(i) for i in ds.station_id.values]
if ids != list(stations.station):
    problems.append(f"station IDs {ids} are not the table's {list(stations.station)}")
for i, row in stations.iterrows():
    alt = float(ds.alt.values[i])
    if row.elevation_m == "":
        if not np.isnan(alt):
            problems.append(f"{row.station}: elevation {alt} where the table has none")
    elif alt != float(row.elevation_m):
        problems.append(f"{row.station}: elevation {alt}, table {row.elevation_m}")
    if float(ds.lat.values[i]) != float(row.latitude) or float(ds.lon.values[i]) != float(row.longitude):
        problems.append(f"{row.station}: position differs")
    if str(ds.station_name.values[i]) != row["name"]:
        problems.append(f"{row.station}: name {ds.station_name.values[i]!r}, table {row['name']!r}")

# Selected by ID, as the help shows it.
ds = ds.assign_coords(station=ds.station_id)
variable = [v for v in ds.data_vars if ds[v].dims[0] == "station" and ds[v].dtype == np.float32][0]
times = pd.DatetimeIndex(ds.time.values)
index = {(t.year, t.month): k for k, t in enumerate(times)}
for t, (start, end) in zip(times, pd.DatetimeIndex(ds.time_bnds.values.ravel()).values.reshape(-1, 2)):
    if not (pd.Timestamp(start) < t < pd.Timestamp(end)) or pd.Timestamp(start).day != 1:
        problems.append(f"time {t} is not within its month's bounds {start} {end}")
flags = [f for f in ("dmflag", "qcflag", "dsflag", "mflag", "sflag", "trace") if f in table.columns]
seen = np.zeros(ds[variable].shape, dtype=bool)
checked = 0
for row in table.itertuples(index=False):
    if row.year == "":
        continue  # a record whose year does not read has no time
    if "dup" in table.columns and not row.dup.isdigit():
        continue  # nor one whose duplicate is no digit a place among the duplicates
    where = {"station": row.station}
    if "dup" in ds[variable].dims:
        where["dup"] = int(row.dup)
    series = ds[variable].sel(**where)
    k = index[(int(row.year), int(row.month))]
    value = float(series.values[k])
    if row.value == "":
        if not np.isnan(value):
            problems.append(f"{row}: {value} where the table has none")
    elif np.float32(float(row.value)) != np.float32(value):
        problems.append(f"{row}: {value}, table {row.value}")
    for flag in flags:
        got = ds[flag].sel(**where).values[k]
        got = "" if not isinstance(got, bytes) else got.decode().strip()
        if got != getattr(row, flag):
            problems.append(f"{row}: {flag} {got!r}, table {getattr(row, flag)!r}")
    position = [list(ids).index(row.station)]
    if "dup" in ds[variable].dims:
        position.append(int(row.dup))
    seen[tuple(position) + (k,)] = True
    checked += 1
# Nothing beyond what the table holds.
extra = ~seen & ~np.isnan(ds[variable].values)
if extra.any():
    problems.append(f"{int(extra.sum())} values the table does not hold")
for line in problems[:20]:
    print(line)
if problems:
    sys.exit(1)
print(checked)
