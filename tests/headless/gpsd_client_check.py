#!/usr/bin/env python3
"""Watches qor32d's gpsd server through gpsd's own client library.

    gpsd_client_check.py json PORT LAT LON   a TPV of mode 3 within 200 m of
                                             LAT, LON and a SKY with used
                                             satellites
    gpsd_client_check.py nmea PORT           NMEA sentences with correct
                                             checksums: GGA, RMC, GSA, GSV, ZDA

Prints what it found; exits 0 when the check passed, 1 when it did not
within 60 seconds, 2 when the client library is missing.
"""
import math
import sys
import time

try:
    import gps
except ImportError:
    print("python3-gps is not installed: run scripts/deps.sh --tests")
    sys.exit(2)


def metres_between(lat1, lon1, lat2, lon2):
    north = (lat2 - lat1) * 111_111.1
    east = (lon2 - lon1) * 111_111.1 * math.cos(math.radians(lat1))
    return math.hypot(north, east)


def check_json(session, lat, lon, deadline):
    session.stream(gps.WATCH_ENABLE | gps.WATCH_JSON)
    fix = None
    sky = None
    version = None
    while time.time() < deadline and (fix is None or sky is None):
        report = session.next()
        if not hasattr(report, "get"):
            continue
        if report.get("class") == "VERSION":
            version = report
        elif report.get("class") == "TPV" and report.get("mode") == 3:
            distance = metres_between(lat, lon, report["lat"], report["lon"])
            if distance < 200:
                fix = (report["time"], report["lat"], report["lon"], report.get("altHAE"), distance)
        elif report.get("class") == "SKY":
            used = [s for s in session.satellites if s.used]
            if len(used) >= 4:
                sky = (len(session.satellites), [s.PRN for s in used])
    print("version:", version and (version["release"], version["proto_major"], version["proto_minor"]))
    print("fix:", fix)
    print("sky:", sky)
    return fix is not None and sky is not None and version is not None


def nmea_checksum_ok(sentence):
    if not sentence.startswith("$") or len(sentence) < 4 or sentence[-3] != "*":
        return False
    body = sentence[1:-3]
    total = 0
    for c in body:
        total ^= ord(c)
    return "%02X" % total == sentence[-2:]


def check_nmea(session, deadline):
    session.stream(gps.WATCH_ENABLE | gps.WATCH_NMEA)
    seen = {}
    bad = []
    wanted = {"GPGGA", "GPRMC", "GPGSA", "GPGSV", "GPZDA"}
    while time.time() < deadline and not wanted <= set(seen):
        if session.read() < 0:
            break
        line = session.response.strip()
        if not line.startswith("$"):
            continue
        if nmea_checksum_ok(line):
            seen[line[1:6]] = seen.get(line[1:6], 0) + 1
        else:
            bad.append(line)
    print("sentences:", dict(sorted(seen.items())))
    print("bad checksums:", bad[:5])
    return wanted <= set(seen) and not bad


def main():
    kind, port = sys.argv[1], sys.argv[2]
    session = gps.gps(host="127.0.0.1", port=port)
    # A server gone silent fails the check. An Oncore's set-up takes some
    # 15 s (the receiver reads its commands once a second), in which no fix
    # is reported.
    session.sock.settimeout(30)
    deadline = time.time() + 60
    if kind == "json":
        passed = check_json(session, float(sys.argv[3]), float(sys.argv[4]), deadline)
    else:
        passed = check_nmea(session, deadline)
    session.close()
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
