#!/usr/bin/env python3
"""Kill campaign of the capture road.

Each run starts `kiplo-lab shutter` over a fresh home, presses the shutter in a burst (JPEG and RAW
runs in turn), kills the process with SIGKILL at a random moment of the burst, then starts it again
with no presses so it finishes what the killed run left; a start that says it left something for a
later start ("left for a later start" — a photo it could not finish yet, its entry still on disk) is
followed by another, up to --starts in all. It counts what came back:

  * every press whose entry was on disk before the kill ("kept at its press" in the log) must end
    as one gallery record and one album JPEG, and a RAW press also as one album DNG;
  * no photo comes back twice (records never outnumber presses);
  * a photo still missing while the last start said it left something for a later start is counted
    apart ("left"), not as lost: its entry is on disk for the next start;
  * nothing of a kept photo is set aside: the restart moves an entry it cannot recover into its
    folder's "Unreadable" with a warning, so an entry set aside whose photo the gallery holds (its
    press's id in the entry's name or files) is a kept photo reported as lost;
  * the time from each press to its entry on disk.

    scripts/capture-kills.py --lab build/tools/lab/kiplo-lab --runs 100

Prints one line per run and a summary; exits 1 when any run lost or doubled a photo or set aside a
kept one. Such a run keeps its home with both runs' logs (killed-run.log with each line's time since
the start, recovery-run.log).
"""

import argparse
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

ID = re.compile(rb"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")
# The folders of entries a restart takes up, each with its "Unreadable".
ENTRY_FOLDERS = ("PendingShots", "PendingCaptures", "PendingInPlaceSaves", "PendingLibrarySaves")
PRESS = re.compile(r"kiplo-lab shutter: press (\d+)(?: at [0-9:.]+)?$")
LEFT = re.compile(rb"kiplo-lab shutter: left for a later start (\d+)")
KEPT = re.compile(r"\[PressedShots\] Photo ([0-9a-f-]+) kept at its press in (\d+) ms")


def environment(home, raw):
    env = dict(os.environ)
    env["KIPLO_HOME"] = home
    env["KIPLO_PICTURES"] = os.path.join(home, "Pictures")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env["KIPLO_SYNTHETIC_CAPS"] = "back,raw" if raw else "back"
    return env


def read_lines(process, lines, clock):
    for raw in process.stdout:
        lines.append((time.monotonic() - clock, raw.decode("utf-8", "replace").rstrip("\n")))


def album_counts(home):
    counts = {"jpg": 0, "dng": 0}
    album = os.path.join(home, "Pictures")
    for folder, _, files in os.walk(album):
        for name in files:
            ext = name.rsplit(".", 1)[-1].lower()
            if ext in counts and not name.startswith("."):
                counts[ext] += 1
    return counts


def gallery_ids(home):
    path = os.path.join(home, "Gallery.sqlite")
    if not os.path.exists(path):
        return []
    with sqlite3.connect(path) as db:
        return [row[0].lower() for row in db.execute("SELECT id FROM Photo")]


def ids_in(path):
    """The ids an entry set aside names: in its name, its files' names and its small files."""
    found = set(m.decode().lower() for m in ID.findall(os.path.basename(path).encode()))
    paths = [path]
    if os.path.isdir(path) and not os.path.islink(path):
        paths += [os.path.join(path, name) for name in os.listdir(path)]
    for p in paths:
        found.update(m.decode().lower() for m in ID.findall(os.path.basename(p).encode()))
        if p.endswith(".json") and os.path.isfile(p) and not os.path.islink(p) and os.path.getsize(p) < 1 << 20:
            with open(p, "rb") as f:
                found.update(m.decode().lower() for m in ID.findall(f.read()))
    return found


def set_aside(home, kept_ids, lost):
    """The entries set aside in the Unreadable folders, and those of them whose photo is kept: the
    gallery holds a record of an id the entry names, or the run lost no photo (every photo pressed
    is in the gallery and the album then, so whatever was set aside was kept)."""
    entries, kept = [], []
    for folder in ENTRY_FOLDERS:
        aside = os.path.join(home, folder, "Unreadable")
        if not os.path.isdir(aside):
            continue
        for name in sorted(os.listdir(aside)):
            path = os.path.join(aside, name)
            entries.append(os.path.join(folder, name))
            ids = ids_in(path)
            if ids & kept_ids or not lost:
                kept.append(os.path.join(folder, name))
    return entries, kept


def one_run(args, index, rng):
    raw = args.raw_every > 0 and (index + 1) % args.raw_every == 0
    home = tempfile.mkdtemp(prefix="kiplo-kills-")
    faulty = False
    try:
        env = environment(home, raw)
        command = [args.lab, "shutter", "--count", str(args.presses), "--interval", str(args.interval)]
        if raw:
            command.append("--raw")
        clock = time.monotonic()
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        lines = []
        reader = threading.Thread(target=read_lines, args=(process, lines, clock), daemon=True)
        reader.start()
        # The kill falls anywhere from the first press to a while after the last.
        while not any(PRESS.search(text) for _, text in lines):
            if process.poll() is not None or time.monotonic() - clock > args.start_timeout:
                process.kill()
                process.wait()
                return {"raw": raw, "error": "no press was made"}
            time.sleep(0.01)
        first = next(t for t, text in lines if PRESS.search(text))
        kill_at = first + rng.uniform(0.0, args.presses * args.interval + args.tail)
        while time.monotonic() - clock < kill_at and process.poll() is None:
            time.sleep(0.005)
        killed = process.poll() is None
        if killed:
            process.send_signal(signal.SIGKILL)
        process.wait()
        reader.join(timeout=5)
        presses = [t for t, text in lines if PRESS.search(text)]
        kept = [(t, int(m.group(2))) for t, text in lines for m in [KEPT.search(text)] if m]
        # The n-th entry is the n-th press's: entries are written in the order pressed.
        delays = [k - p for (k, _), p in zip(kept, presses)]
        own = [ms for _, ms in kept]

        # The next start takes up what the killed run left; one that leaves something for a later
        # start is followed by another.
        starts, outputs = 0, []
        while True:
            again = subprocess.run([args.lab, "shutter", "--count", "0"], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, env=env, timeout=args.recover_timeout)
            starts += 1
            outputs.append(again.stdout)
            left_later = LEFT.search(again.stdout)
            if not left_later or starts >= args.starts:
                break
        ids = gallery_ids(home)
        records = len(ids)
        album = album_counts(home)
        # A photo short in the gallery or the album is one photo missing; a RAW press's DNG counts
        # apart. Missing while the last start left something for a later one: left, not lost.
        missing = max(0, len(kept) - records, len(kept) - album["jpg"])
        if raw:
            missing += max(0, len(kept) - album["dng"])
        left = missing if left_later else 0
        lost = missing - left
        doubled = max(0, records - len(presses), album["jpg"] - len(presses))
        if raw:
            doubled += max(0, album["dng"] - len(presses))
        aside, aside_kept = set_aside(home, set(ids), lost)
        faulty = bool(lost or doubled or aside_kept)
        if faulty or args.keep:
            # Both runs' own words beside the state they left, to read the fault from.
            with open(os.path.join(home, "killed-run.log"), "w") as f:
                f.writelines(f"{t:9.3f} {text}\n" for t, text in lines)
            for n, output in enumerate(outputs, 1):
                with open(os.path.join(home, "recovery-run.log" if n == 1 else f"recovery-run-{n}.log"), "wb") as f:
                    f.write(output)
        return {"raw": raw, "killed": killed, "presses": len(presses), "entries": len(kept), "records": records,
                "jpg": album["jpg"], "dng": album["dng"], "lost": lost, "left": left, "starts": starts,
                "doubled": doubled, "aside": aside,
                "aside_kept": aside_kept, "delays": delays,
                "own": own, "recovered_rc": again.returncode,
                "tail": again.stdout.decode("utf-8", "replace").splitlines()[-3:]}
    finally:
        if args.keep or faulty:
            print("  home kept:", home, flush=True)
        else:
            shutil.rmtree(home, ignore_errors=True)


def quantile(values, q):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lab", default="build/tools/lab/kiplo-lab")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--presses", type=int, default=6)
    parser.add_argument("--interval", type=float, default=0.3)
    parser.add_argument("--tail", type=float, default=2.0, help="seconds after the last press a kill may fall")
    parser.add_argument("--raw-every", type=int, default=2, help="every n-th run presses RAW (0: none)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--start-timeout", type=float, default=60)
    parser.add_argument("--recover-timeout", type=float, default=300)
    parser.add_argument("--starts", type=int, default=3,
                        help="starts at most after the kill, while one says it left something for a later start")
    parser.add_argument("--keep", action="store_true", help="keep each run's home (one that lost or doubled a photo is kept anyway)")
    args = parser.parse_args()
    if not os.access(args.lab, os.X_OK):
        sys.exit("capture-kills: no kiplo-lab at " + args.lab)
    rng = random.Random(args.seed)
    totals = {"runs": 0, "lost": 0, "left": 0, "doubled": 0, "entries": 0, "errors": 0, "presses": 0, "records": 0,
              "jpg": 0, "dng": 0, "aside": 0, "aside_kept": 0, "later_starts": 0}
    delays, own, raw_delays = [], [], []
    for index in range(args.runs):
        with open("/proc/loadavg") as f:
            load = f.read().split()[0]
        r = one_run(args, index, rng)
        totals["runs"] += 1
        if "error" in r:
            totals["errors"] += 1
            print(f"run {index + 1}: {'RAW' if r['raw'] else 'JPEG'} error: {r['error']} (load {load})", flush=True)
            continue
        for key in ("lost", "left", "doubled", "entries", "presses", "records", "jpg", "dng"):
            totals[key] += r[key]
        totals["later_starts"] += r["starts"] - 1
        totals["aside"] += len(r["aside"])
        totals["aside_kept"] += len(r["aside_kept"])
        delays += r["delays"]
        own += r["own"]
        if r["raw"]:
            raw_delays += r["delays"]
        worst = max(r["delays"]) if r["delays"] else 0.0
        print(f"run {index + 1}: {'RAW' if r['raw'] else 'JPEG'} presses {r['presses']}, entries {r['entries']}, "
              f"records {r['records']}, jpg {r['jpg']}, dng {r['dng']}, lost {r['lost']}, left {r['left']}, "
              f"starts {r['starts']}, doubled {r['doubled']}, "
              f"set aside {len(r['aside'])} (kept {len(r['aside_kept'])}), "
              f"longest press to entry {worst:.3f} s, load {load}", flush=True)
        for entry in r["aside"]:
            print(f"  set aside{' though kept' if entry in r['aside_kept'] else ''}: {entry}", flush=True)
        if r["lost"] or r["doubled"] or r["aside_kept"] or r["recovered_rc"]:
            print("  restart said:", " | ".join(r["tail"]), flush=True)
    over = sum(1 for d in delays if d > 0.5)
    print(f"runs {totals['runs']}, errors {totals['errors']}, presses {totals['presses']}, entries {totals['entries']}, "
          f"records {totals['records']}, jpg {totals['jpg']}, dng {totals['dng']}, lost {totals['lost']}, "
          f"left for a later start {totals['left']} (further starts {totals['later_starts']}), "
          f"doubled {totals['doubled']}, set aside {totals['aside']} (kept {totals['aside_kept']})")
    print(f"press to entry: median {quantile(delays, 0.5):.3f} s, p95 {quantile(delays, 0.95):.3f} s, "
          f"max {max(delays) if delays else float('nan'):.3f} s, over 0.5 s {over} of {len(delays)}; "
          f"RAW max {max(raw_delays) if raw_delays else float('nan'):.3f} s; "
          f"write alone median {quantile(own, 0.5)} ms, max {max(own) if own else 0} ms")
    return 1 if totals["lost"] or totals["doubled"] or totals["aside_kept"] or totals["errors"] else 0


if __name__ == "__main__":
    sys.exit(main())
