"""Runs the benchmark figures and the peer programs in one run and prints the
table of ./bench.sh: for each figure its value, the reference it is compared
with, the ratio, the target and whether it was met. --json FILE writes the
same table. Called by bench.sh, which installs the peers and builds first.

Every ratio is measured side by side in this run: the plug-in's figure
benchmarks time their reference in the same loop (bench/suite_bench.cpp);
the peers read the same input file right after the plug-in's import.
"""
import argparse
import json
import math
import os
import platform
import re
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PEERS = os.path.join(ROOT, "bench", "peers")

# What a figure waits for when its benchmark is not in this build.
WAITING = {
    "fill": "the playback scheduler's queue fill (engine)",
    "files": "SMF import/export and session files (files)",
    "refresh": "RefreshEventSamples (timebase)",
    "sort": "the SortTrack benchmark (bench/event_list_bench.cpp)",
    "merge": "the recording merge benchmark (recording, bench/recording_bench.cpp)",
    "media": "qvx's audio rendering and drawing (bench/media_bench.cpp)",
    "click": "the click track rebuild benchmark (bench/click_track_bench.cpp)",
    "hit": "the note editor's hit test benchmark (bench/note_editor_bench.cpp)",
    "multitrack": "the multitrack view benchmark (bench/multitrack_bench.cpp)",
}

FRAME_S = 1 / 60  # one frame at 60 Hz, 16.7 ms

BENCH_FILTER = ("BM_Suite|^BM_SortTrack/0$|^BM_StdStableSort/0$|^BM_ClickTrackRebuild500Bars/|"
                "^BM_MergeTakeIntoLargeTrack/merge:0$|^BM_NoteAtMouse100kTrack/")


class Unavailable(Exception):
    pass


# ------------------------------------------------------------ formatting

def fmt_seconds(s):
    if s is None:
        return "-"
    if s >= 1:
        return f"{s:.3g} s"
    if s >= 1e-3:
        return f"{s * 1e3:.3g} ms"
    if s >= 1e-6:
        return f"{s * 1e6:.3g} us"
    return f"{s * 1e9:.3g} ns"


def fmt_ratio(r):
    if r is None:
        return "-"
    if r < 0.01:
        return f"{r:.2e}"
    return f"{r:.3g}"


# ------------------------------------------------------------ power law

def power_law_exponent(sizes, costs):
    """Least-squares slope of log(cost) over log(size)."""
    xs = [math.log(s) for s in sizes]
    ys = [math.log(c) for c in costs]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx


# ------------------------------------------------------------ smt_bench

def run_smt_bench(binary, work, inputs, smoke, log, bench_filter=BENCH_FILTER):
    listed = subprocess.run([binary, "--benchmark_list_tests", f"--benchmark_filter={bench_filter}"],
                            capture_output=True, text=True, check=True).stdout.split()
    out = os.path.join(work, "smt_bench.json" if bench_filter == BENCH_FILTER else "smt_bench_side.json")
    env = dict(os.environ, SMT_BENCH_INPUTS=inputs, SMT_BENCH_WORK=work)
    if smoke:
        env["SMT_BENCH_SMOKE"] = "1"
    else:
        env.pop("SMT_BENCH_SMOKE", None)
    if os.path.exists(out):
        os.remove(out)
    cmd = [binary, f"--benchmark_filter={bench_filter}", f"--benchmark_out={out}",
           "--benchmark_out_format=json"]
    if smoke:
        cmd.append("--benchmark_min_time=0.05")
    with open(log, "a") as f:
        subprocess.run(cmd, env=env, stdout=f, stderr=subprocess.STDOUT, check=False)
    results = {}
    if os.path.exists(out):
        with open(out) as f:
            for b in json.load(f).get("benchmarks", []):
                results[b["name"]] = b
    return listed, results


class Bench:
    def __init__(self, listed, results):
        self.listed = listed
        self.results = results

    def get(self, prefix, waiting):
        """The result whose name starts with `prefix` (up to a '/' or the end)."""
        names = [n for n in self.results if n == prefix or n.startswith(prefix + "/")]
        if not names:
            if any(n == prefix or n.startswith(prefix + "/") for n in self.listed):
                raise Unavailable("benchmark listed but produced no result")
            raise Unavailable(f"waiting for {WAITING[waiting]}")
        b = self.results[names[0]]
        if b.get("error_occurred"):
            raise Unavailable(f"waiting for {WAITING[waiting]}; the benchmark says: {b.get('error_message', '')}")
        return b


# ------------------------------------------------------------ peers

def which(name):
    for d in os.environ.get("PATH", "").split(os.pathsep):
        p = os.path.join(d, name)
        if os.path.isfile(p) and os.access(p, os.X_OK):
            return p
    return None


class PeerTimeout(Exception):
    pass


def timed_once(cmd, timeout, inner):
    """Seconds of one run of `cmd`. With `inner` the program prints its own
    seconds first (its start-up is not counted); else the wall time of the
    process."""
    t0 = time.perf_counter()
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise PeerTimeout()
    t1 = time.perf_counter()
    if r.returncode != 0:
        raise Unavailable(f"{os.path.basename(cmd[0])} failed: {r.stderr.strip()[:120]}")
    return float(r.stdout.split()[0]) if inner else t1 - t0


def run_side_by_side(binary, build, work, inputs, smf, smoke, rounds, timeout, log):
    """The plug-in's SMF import and export and every peer's, on the file
    `smf`, in alternating rounds: each round runs the plug-in's import and
    export benchmark, then each peer once, so load on the machine falls on
    both sides of every ratio alike. A peer whose run takes over 10 s is run
    in the first round only; one past `timeout` gives a lower bound."""
    csv = os.path.join(work, "peer_midicsv.csv")
    libsmf = os.path.join(build, "libsmf_peer")

    def need(path, what):
        if not path or not os.path.exists(path):
            raise Unavailable(f"peer not installed: {what}")
        return path

    def midi_file():
        need(os.path.join(PEERS, "node_modules", "midi-file"), "midi-file (npm ci in bench/peers)")
        return [need(which("node"), "node"), os.path.join(PEERS, "midi_file_peer.js"), smf]

    def csvmidi():
        tool = need(which("csvmidi"), "csvmidi")
        if not os.path.exists(csv):  # its input text, made once, untimed
            subprocess.run([need(which("midicsv"), "midicsv"), smf, csv], check=True, timeout=timeout)
        return [tool, csv, os.path.join(work, "peer_csvmidi.mid")]

    specs = [
        ("import", "libsmf", lambda: [need(libsmf, "libsmf (libsmf-dev)"), "load", smf], True),
        ("import", "midicsv", lambda: [need(which("midicsv"), "midicsv"), smf, csv], False),
        ("import", "mido", lambda: [need("/usr/bin/python3", "python3"), os.path.join(PEERS, "mido_peer.py"), smf],
         True),
        ("import", "midi-file", midi_file, True),
        ("export", "libsmf",
         lambda: [need(libsmf, "libsmf (libsmf-dev)"), "save", smf, os.path.join(work, "peer_libsmf.mid")], True),
        ("export", "csvmidi", csvmidi, False),
    ]
    state = {(k, n): {"times": [], "lower_bound": False, "done": False} for k, n, _, _ in specs}
    ours = {"import": [], "export": []}
    for _ in range(rounds):
        _, res = run_smt_bench(binary, work, inputs, smoke, log, "^BM_SuiteSmf(Import|Export)")
        for kind, name, counter in (("import", "BM_SuiteSmfImport", "seconds_q4"),
                                    ("export", "BM_SuiteSmfExport", "seconds")):
            b = next((v for k, v in res.items() if k.startswith(name)), None)
            if b and not b.get("error_occurred") and counter in b:
                ours[kind].append(b[counter])
        for kind, name, make, inner in specs:
            st = state[(kind, name)]
            if st["done"]:
                continue
            try:
                st["times"].append(timed_once(make(), timeout, inner))
                st["done"] = st["times"][-1] > 10
            except PeerTimeout:
                st.update(times=[float(timeout)], lower_bound=True, done=True)
            except Unavailable as e:
                st.update(unavailable=str(e), done=True)
    peers = {"import": {}, "export": {}}
    for (kind, name), st in state.items():
        if "unavailable" in st:
            peers[kind][name] = {"unavailable": st["unavailable"]}
        else:
            peers[kind][name] = {"seconds": statistics.median(st["times"]), "lower_bound": st["lower_bound"],
                                 "runs": len(st["times"]), "all_seconds": st["times"]}
    side = {kind: {"seconds": statistics.median(v), "all_seconds": v} if v else None for kind, v in ours.items()}
    return side, peers


def peer_versions():
    v = {}
    for pkg in ("libsmf0", "midicsv", "python3-mido", "nodejs"):
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True, text=True)
        v[pkg] = r.stdout.strip() if r.returncode == 0 else None
    lock = os.path.join(PEERS, "package-lock.json")
    if os.path.exists(lock):
        with open(lock) as f:
            v["midi-file"] = json.load(f)["packages"].get("node_modules/midi-file", {}).get("version")
    return v


# ------------------------------------------------------------ window repaints

def copy_host_binaries(win32, run):
    """qelhost.exe and the plug-in's DLLs copied into run/bin, without the
    preferences and view keys a previous run left there; returns run/bin."""
    bin_dir = os.path.join(run, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    for name in os.listdir(win32):
        if name == "qelhost.exe" or (name.startswith("Studio_Midi_Tessarin") and name.endswith(".dll")):
            with open(os.path.join(win32, name), "rb") as src, open(os.path.join(bin_dir, name), "wb") as dst:
                dst.write(src.read())
    for stale in ("Studio_Midi_Tessarin.prf", "Studio_Midi_Tessarin.fky"):
        if os.path.exists(os.path.join(bin_dir, stale)):
            os.remove(os.path.join(bin_dir, stale))
    return bin_dir


def run_qelhost_script(wine, bin_dir, run, script, log, timeout):
    """Runs qelhost.exe under Wine on `script` in the folder `run`, adds its
    output to `log` and returns the lines of its host log. Raises Unavailable
    when it runs longer than `timeout` seconds or fails."""
    host_log = os.path.join(run, "host.log")
    try:
        r = subprocess.run([wine, os.path.join(bin_dir, "qelhost.exe"), "--script", script, "--log", host_log],
                           cwd=run, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Unavailable(f"qelhost.exe ran longer than {timeout} s")
    with open(log, "a") as f:
        f.write(r.stdout + r.stderr)
    lines = open(host_log).read().splitlines() if os.path.exists(host_log) else []
    if r.returncode != 0:
        tail = next((l for l in reversed(lines) if l.startswith(("error", "hang", "crash"))), r.stderr.strip())
        raise Unavailable(f"qelhost.exe failed ({r.returncode}): {tail[:100]}")
    return lines


def run_repaints(win32, work, smoke, log):
    """The plug-in's main window in qelhost.exe under Wine, N synchronous
    repaints (RedrawWindow with RDW_UPDATENOW, timed by the host's
    repaint-time) of: its whole client area, background and title strip, all
    the plug-in paints ("full"); the title strip alone ("title"); and, for
    the record, the whole window with the menu bar and frame the system draws
    ("frame"). Each is run twice and the second round kept. Returns seconds
    per repaint by kind, or raises Unavailable."""
    if not win32:
        raise Unavailable("waiting for the win32 build and Wine (bench.sh builds them when the cross "
                          "toolchain and wine are installed)")
    host = os.path.join(win32, "qelhost.exe")
    plugin = os.path.join(win32, "Studio_Midi_Tessarin.dll")
    wine = which("wine")
    if not wine or not os.path.exists(host) or not os.path.exists(plugin):
        raise Unavailable("waiting for wine and qelhost.exe with the plug-in in " + win32)
    run = os.path.join(work, "repaint")
    bin_dir = copy_host_binaries(win32, run)
    n = 3 if smoke else 300
    script = os.path.join(run, "repaint.qhs")
    kinds = (("full", ""), ("title", " rect=0,0,32767,20"), ("frame", " frame"))
    with open(script, "w") as f:
        f.write("load\ncmd 6\nwindow MIDI_TESSARIN\n")
        for _ in range(2):
            for kind, option in kinds:
                f.write(f"repaint-time MIDI_TESSARIN {n}{option}\n")
        f.write("unload\n")
    lines = run_qelhost_script(wine, bin_dir, run, script, log, 300)
    measured = [float(m.group(1)) * 1e-6 for m in
                (re.match(r"repaint-time MIDI_TESSARIN n=\d+ mean_us=([0-9.]+)", line) for line in lines) if m]
    if len(measured) != 2 * len(kinds):
        shown = next((l for l in lines if l.startswith("window MIDI_TESSARIN")), "no main window")
        raise Unavailable(f"no repaint times ({shown})")
    second = measured[len(kinds):]
    return {kind: second[i] for i, (kind, _) in enumerate(kinds)}


def write_dense_smf(path, tracks, events, delta=5):
    """A format-1 Standard MIDI File at 480 ticks a quarter: each track
    alternates note-on and note-off `delta` ticks apart over 48 notes (36 to
    83), on channel track % 16, so that every note ends."""
    events -= events % 2
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 1, tracks, 480))
        for t in range(tracks):
            ch = t % 16
            cycle = bytearray()
            for i in range(96):
                cycle += bytes((delta, (0x90 if i % 2 == 0 else 0x80) | ch, 36 + (i // 2) % 48, 100 if i % 2 == 0 else 64))
            body = cycle * (events // 96) + cycle[: (events % 96) * 4] + b"\x00\xff\x2f\x00"
            f.write(b"MTrk" + struct.pack(">I", len(body)) + body)


def run_multitrack_repaints(win32, qvx, work, smoke, log):
    """The multitrack window under Wine over a dense session (128 tracks of
    60k events, imported by qvx from a generated SMF: a session file holds
    about 8 million events at most, so 128 x 100k cannot be loaded; what a
    drawing costs does not grow with the events outside the view, row 12b):
    N synchronous full
    repaints of the window sized 1280 x 1024 (repaint-time), and N now-line
    steps of one pixel each (locate-time: position reports while stopped,
    which move the line before they return; playing, the redraw worker draws
    the same step). Each is run twice and the second round kept. Returns
    seconds per repaint and per step, or raises Unavailable."""
    if not win32:
        raise Unavailable("waiting for the win32 build and Wine (bench.sh builds them when the cross "
                          "toolchain and wine are installed)")
    host = os.path.join(win32, "qelhost.exe")
    wine = which("wine")
    if not wine or not os.path.exists(host):
        raise Unavailable("waiting for wine and qelhost.exe with the plug-in in " + win32)
    if not qvx or not os.path.exists(qvx):
        raise Unavailable("waiting for qvx (native-release) to import the dense session")
    run = os.path.join(work, "multitrack")
    bin_dir = copy_host_binaries(win32, run)
    events = 2000 if smoke else 60000
    smf = os.path.join(run, "dense.mid")
    write_dense_smf(smf, 128, events)
    for cmd in ([qvx, "import-smf", smf, os.path.join(run, "dense.edl_qvx"), "--rate", "44100"],
                [qvx, "project-block", os.path.join(run, "dense.edl"), os.path.join(run, "dense.edl.block")]):
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            raise Unavailable(f"qvx failed: {(r.stderr or r.stdout).strip()[:100]}")
    os.replace(os.path.join(run, "dense.edl.block"), os.path.join(run, "dense.edl"))
    n = 3 if smoke else 100
    steps = 3 if smoke else 300
    script = os.path.join(run, "multitrack.qhs")
    with open(script, "w") as f:
        f.write("host rate=44100\nload\nload-project dense.edl\ncmd 6\nmenu 40008\n"
                "resize MIDI_TESSARIN_MULTITRACK 1280 1024\n")
        for _ in range(2):
            f.write(f"repaint-time MIDI_TESSARIN_MULTITRACK {n}\n")
            # One pixel a step at the 4096 samples a pixel the window opens with.
            f.write(f"locate-time {steps} 0 4096\n")
        f.write("unload\n")
    lines = run_qelhost_script(wine, bin_dir, run, script, log, 600)
    window = next((l for l in lines if l.startswith("window MIDI_TESSARIN_MULTITRACK")), "")
    if "visible=1" not in window:
        raise Unavailable(f"the multitrack window was not shown ({window or 'no window line'})")
    repaints = [float(m.group(1)) * 1e-6 for m in
                (re.match(r"repaint-time MIDI_TESSARIN_MULTITRACK n=\d+ mean_us=([0-9.]+)", l) for l in lines) if m]
    steps_s = [float(m.group(1)) * 1e-6 for m in
               (re.match(r"locate-time n=\d+ mean_us=([0-9.]+)", l) for l in lines) if m]
    if len(repaints) != 2 or len(steps_s) != 2:
        raise Unavailable("no multitrack repaint or step times")
    size = re.search(r"client=(\d+),(\d+)", window)
    return {"full": repaints[1], "step": steps_s[1], "client": size.group(0) if size else "",
            "events": 128 * events}


def run_wine_figure(win32, exe, rounds, figure, log):
    """Runs one of the win32 paint timers (bench/win32/) under Wine and reads
    its line "<figure> ms=<per paint>": seconds per paint. Raises
    Unavailable."""
    tool = os.path.join(win32 or "", exe)
    wine = which("wine")
    if not win32 or not wine or not os.path.exists(tool):
        raise Unavailable(f"waiting for {exe} (win32 build) and wine")
    try:
        r = subprocess.run([wine, tool, str(rounds)], cwd=win32, capture_output=True, text=True, timeout=300)
    except subprocess.TimeoutExpired:
        raise Unavailable(f"{exe} ran longer than 300 s")
    with open(log, "a") as f:
        f.write(r.stdout + r.stderr)
    m = re.search(r"^" + figure + r" ms=([0-9.]+)", r.stdout, re.M)
    if r.returncode != 0 or not m:
        raise Unavailable(f"{exe} failed: {(r.stderr or r.stdout).strip()[:100]}")
    return float(m.group(1)) * 1e-3


def run_skin_paint(win32, smoke, log):
    """The skin's own paint timer (bench/win32/skin_paint_bench.cpp): a
    secondary window's title bar across 1000 pixels (DrawTitleBar)."""
    return run_wine_figure(win32, "smt_skin_paint_bench.exe", 5 if smoke else 300, "title_bar", log)


def run_panel_lights(win32, smoke, log):
    """The control panel's worker updates (bench/win32/panel_lights_bench.cpp):
    the key lights and the 16 level meters of dense playback, per update."""
    return run_wine_figure(win32, "smt_panel_lights_bench.exe", 20 if smoke else 600, "panel_lights", log)


# ------------------------------------------------------------ the table

def build_rows(bench, side, peers, smf_bytes, repaints=None, multitrack_paints=None):
    rows = []

    def row(fid, figure, fn):
        entry = {"id": fid, "figure": figure}
        try:
            entry.update(fn())
            entry["available"] = True
        except Unavailable as e:
            text = str(e)
            entry.update(available=False, note=f"not available ({text.split('; the benchmark says')[0]})",
                         detail=text)
        rows.append(entry)

    def within(value, value_text, ref, ref_text, limit, strict=False):
        ratio = value / ref
        ok = ratio < limit if strict else ratio <= limit
        return dict(value=value, value_text=value_text, reference=ref, reference_text=ref_text,
                    ratio=ratio, target=("< " if strict else "<= ") + f"{limit:g}", passed=ok)

    def faster(ours, peer_name, peer, limit, unit_bytes):
        if "unavailable" in peer:
            raise Unavailable(peer["unavailable"])
        ratio = peer["seconds"] / ours
        bound = peer.get("lower_bound")
        ref_text = f"{peer_name} {'>= ' if bound else ''}{fmt_seconds(peer['seconds'])}"
        return dict(value=ours, value_text=f"{unit_bytes / ours * 1e-6:.3g} MB/s ({fmt_seconds(ours)})",
                    reference=peer["seconds"], reference_text=ref_text + (" (timed out)" if bound else ""),
                    ratio=ratio, ratio_is_lower_bound=bool(bound), target=f">= {limit:g}x faster",
                    passed=ratio >= limit)

    buffer_s = 512 / 44100

    def fill(counter):
        b = bench.get("BM_SuiteFill", "fill")
        v = b[counter + "_s_q4"]
        return dict(value=v, value_text=f"{fmt_seconds(v)} per buffer, {b['messages_per_buffer_q4']:.0f} msgs",
                    reference=buffer_s, reference_text="buffer 11.6 ms", ratio=v / buffer_s,
                    target="< 0.001" if counter == "median" else "< 0.01",
                    passed=v / buffer_s < (0.001 if counter == "median" else 0.01))

    def size_of(name, counter, scale, unit, full):
        try:
            b = bench.get(name, "fill")
            return f"{b[counter] / scale:.3g}{unit}"
        except (Unavailable, KeyError):
            return full

    fill_size = size_of("BM_SuiteFill", "events_q4", 128e3, "k", "100k")
    row("1a", f"FxProcessBuffer fill, median (128x{fill_size} events, 16 ports)", lambda: fill("median"))
    row("1b", "FxProcessBuffer fill, p99", lambda: fill("p99"))

    def refresh():
        b = bench.get("BM_SuiteRefresh", "refresh")
        return within(b["refresh_s_q4"], f"{fmt_seconds(b['refresh_s_q4'])} ({b['ns_per_event']:.2f} ns/event)",
                      b["memcpy_s_q4"], f"memcpy {fmt_seconds(b['memcpy_s_q4'])}", 15)

    row("2", f"RefreshEventSamples, {size_of('BM_SuiteRefresh', 'events_q4', 1e6, 'M', '12.8M')} events, 100-row map",
        refresh)

    def sort():
        a = bench.get("BM_SortTrack/0", "sort")
        s = bench.get("BM_StdStableSort/0", "sort")
        ta, ts = a["real_time"] * 1e-3, s["real_time"] * 1e-3  # ms
        return within(ta, fmt_seconds(ta), ts, f"std::stable_sort {fmt_seconds(ts)}", 2)

    row("3", "SortTrack, 1M events, 5% moved", sort)

    def our(prefix):
        return bench.get(prefix, "files")

    def side_seconds(kind, prefix):
        our(prefix)  # says what it waits for when the benchmark is missing
        if side[kind] is None:
            raise Unavailable("the side-by-side runs produced no result")
        return side[kind]["seconds"]

    for name in ("libsmf", "midicsv", "mido", "midi-file"):
        row(f"4-{name}", f"SMF import, {smf_bytes / 1e6:.3g} MB 16 tracks, vs {name}",
            lambda name=name: faster(side_seconds("import", "BM_SuiteSmfImport"), name, peers["import"][name],
                                     5 if name == "midicsv" else 2, smf_bytes))

    def export(name):
        b = our("BM_SuiteSmfExport")
        return faster(side_seconds("export", "BM_SuiteSmfExport"), name, peers["export"][name], 2,
                      b["file_bytes"])

    for name in ("libsmf", "csvmidi"):
        row(f"5-{name}", f"SMF export, same content, vs {name}", lambda name=name: export(name))

    def session(kind):
        b = our("BM_SuiteSession")
        if kind == "save":
            return within(b["save_s"], fmt_seconds(b["save_s"]), b["raw_write_s"],
                          f"raw write {fmt_seconds(b['raw_write_s'])}", 3)
        return within(b["load_s"], fmt_seconds(b["load_s"]), b["raw_read_s"],
                      f"raw read {fmt_seconds(b['raw_read_s'])}", 3)

    session_size = size_of("BM_SuiteSession", "events", 1e6, "M", "1M")
    row("6a", f"Session save, {session_size} events", lambda: session("save"))
    row("6b", f"Session load, {session_size} events", lambda: session("load"))

    def merge():
        b = bench.get("BM_MergeTakeIntoLargeTrack/merge:0", "merge")
        r = b["ratio_to_one_pass"]
        t = b["real_time"] * 1e-3
        return dict(value=t, value_text=f"{fmt_seconds(t)} per merge", reference=t / r,
                    reference_text=f"one pass {fmt_seconds(t / r)}", ratio=r, target="<= 10", passed=r <= 10)

    row("7", "Recording merge, 10k take into 1M-event track", merge)

    def click_rebuild():
        b = bench.get("BM_ClickTrackRebuild500Bars", "click")
        r = b["ratio_to_one_pass"]
        t = b["real_time"] * 1e-6
        return dict(value=t, value_text=f"{fmt_seconds(t)} per rebuild ({b['events']:.0f} events)",
                    reference=t / r, reference_text=f"one pass {fmt_seconds(t / r)}", ratio=r, target="<= 5",
                    passed=r <= 5)

    row("7b", "Click track rebuild after a tempo change, 500 bars", click_rebuild)

    def note_hit():
        # The worst of the three view places (start, middle, end of the track).
        results = [bench.get(f"BM_NoteAtMouse100kTrack/{k}", "hit") for k in (0, 1, 2)]
        if not all(b.get("hit_note_ok") == 1 for b in results):
            raise Unavailable("the hit test missed the note under the mouse")
        ratios = [b["hit_ratio_to_view_pass"] for b in results]
        r = max(ratios)
        t = max(b["real_time"] for b in results) * 1e-6
        return dict(value=t, value_text=f"{fmt_seconds(t)} per hit (100k events; "
                                        f"start/middle/end {ratios[0]:.2f}/{ratios[1]:.2f}/{ratios[2]:.2f})",
                    reference=t / r, reference_text=f"one pass over the view {fmt_seconds(t / r)}", ratio=r,
                    target="<= 2", passed=r <= 2)

    row("7c", "NoteAtMouse over a 100k-event track vs one pass over the events in view", note_hit)

    def row_bars():
        # The bar list of one row at the same three view places.
        results = [bench.get(f"BM_NoteAtMouse100kTrack/{k}", "hit") for k in (0, 1, 2)]
        ratios = [b["bars_ratio_to_view_pass"] for b in results]
        r = max(ratios)
        return dict(value=r, value_text=f"start/middle/end {ratios[0]:.2f}/{ratios[1]:.2f}/{ratios[2]:.2f} "
                                        f"x one pass over the view",
                    reference=None, reference_text="one pass over the events in view", ratio=r,
                    target="<= 2", passed=r <= 2)

    row("7d", "Bar list of one row over a 100k-event track vs one pass over the events in view", row_bars)

    def growth(name, counter, waiting, size):
        b = bench.get(name, waiting)
        sizes = [b[f"{size}_q{q}"] for q in (1, 2, 4)]
        costs = [b[f"{counter}_q{q}"] for q in (1, 2, 4)]
        k = power_law_exponent(sizes, costs)
        return dict(value=k, value_text=f"exponent {k:.2f}",
                    reference=None, reference_text="costs " + ", ".join(fmt_seconds(c) for c in costs),
                    ratio=k, target="<= 1.1", passed=k <= 1.1)

    def audio(name):
        b = bench.get(name, "media")
        r = b["ratio_to_duration"]
        return dict(value=b["render_s"], value_text=f"{fmt_seconds(b['render_s'])} ({b['messages']:.0f} msgs)",
                    reference=b["song_s"], reference_text=f"song {fmt_seconds(b['song_s'])}", ratio=r,
                    target="<= 0.05", passed=r <= 0.05)

    row("9a", "Audio render, demo-like song (4 ports)", lambda: audio("BM_SuiteMediaAudioDemo"))
    row("9b", "Audio render, all 16 ports busy", lambda: audio("BM_SuiteMediaAudioBusy"))

    def draw():
        b = bench.get("BM_SuiteMediaDraw", "media")
        r = b["ratio_to_one_pass"]
        return dict(value=b["draw_s"], value_text=f"{fmt_seconds(b['draw_s'])} per picture",
                    reference=b["one_pass_s"], reference_text=f"one pass {fmt_seconds(b['one_pass_s'])}", ratio=r,
                    target="<= 5", passed=r <= 5)

    draw_size = size_of("BM_SuiteMediaDraw", "events", 128e3, "k", "100k")
    row("10", f"Drawing 128x{draw_size} events at 1920x1080", draw)

    row("8-1", "Growth of 1a over session events (1/4, 1/2, 1)",
        lambda: growth("BM_SuiteFill", "median_s", "fill", "events"))
    row("8-2", "Growth of 2 over events (1/4, 1/2, 1)",
        lambda: growth("BM_SuiteRefresh", "refresh_s", "refresh", "events"))
    row("8-4", "Growth of 4 over file size (1/4, 1/2, 1)",
        lambda: growth("BM_SuiteSmfImport", "seconds", "files", "file_bytes"))

    def repaint(kind):
        if isinstance(repaints, Unavailable):
            raise repaints
        if repaints is None:
            raise Unavailable("not measured in this run")
        v = repaints[kind]
        if isinstance(v, Unavailable):
            raise v
        text = f"{fmt_seconds(v)} per repaint"
        if kind == "full":
            text += f" (with the system's menu bar and frame {fmt_seconds(repaints['frame'])})"
        return within(v, text, FRAME_S, "60 Hz frame 16.7 ms", 0.05)

    row("11a", "Main window full repaint, client area (Wine)", lambda: repaint("full"))
    row("11b", "Main window title strip repaint (Wine)", lambda: repaint("title"))

    def wine_figure(key, per, limit):
        def figure():
            if isinstance(repaints, Unavailable):
                raise repaints
            v = (repaints or {}).get(key)
            if v is None or isinstance(v, Unavailable):
                raise v if v is not None else Unavailable("not measured in this run")
            return within(v, f"{fmt_seconds(v)} per {per}", FRAME_S, "60 Hz frame 16.7 ms", limit)
        return figure

    row("11c", "A window's title bar, 1000 px (DrawTitleBar, Wine)", wine_figure("title_bar", "paint", 0.05))
    row("11d", "Key lights and 16 level meters, dense playback (redraw worker, Wine)",
        wine_figure("panel_lights", "update", 0.02))

    def multitrack(kind, limit):
        m = multitrack_paints
        if isinstance(m, Unavailable):
            raise m
        if m is None:
            raise Unavailable("not measured in this run")
        v = m[kind]
        text = f"{fmt_seconds(v)} per {'repaint' if kind == 'full' else 'step'}"
        if kind == "full":
            text += f" ({m['client']})"
        return within(v, text, FRAME_S, "60 Hz frame 16.7 ms", limit)

    row("11e", "Multitrack window full repaint, 1280x1024, 128x60k events (Wine)",
        lambda: multitrack("full", 0.25))
    row("11f", "Multitrack now-line step while playing (Wine)", lambda: multitrack("step", 0.02))

    def multitrack_view():
        b = bench.get("BM_SuiteMultitrackView", "multitrack")
        r = b["ratio_to_one_pass"]
        return dict(value=b["build_s"],
                    value_text=f"{fmt_seconds(b['build_s'])} ({b['events_in_view']:.0f} events, {b['bars']:.0f} bars)",
                    reference=b["one_pass_s"], reference_text=f"one pass {fmt_seconds(b['one_pass_s'])}", ratio=r,
                    target="<= 3", passed=r <= 3)

    def multitrack_growth():
        b = bench.get("BM_SuiteMultitrackView", "multitrack")
        sizes = [b[f"events_q{q}"] for q in (1, 2, 4)]
        costs = [b[f"build_s_q{q}"] for q in (1, 2, 4)]
        k = power_law_exponent(sizes, costs)
        return dict(value=k, value_text=f"exponent {k:.2f}",
                    reference=None, reference_text="costs " + ", ".join(fmt_seconds(c) for c in costs),
                    ratio=k, target="<= 0.1", passed=k <= 0.1)

    row("12a", "Multitrack bars and ruler lines, 16 rows of 128x100k events, full screen", multitrack_view)
    row("12b", "Growth of 12a over events outside the view (10k, 31.6k, 100k a track)", multitrack_growth)
    return rows


def print_table(rows, out):
    head = ("#", "Figure", "Value", "Reference", "Ratio", "Target", "Result")
    lines = []
    for r in rows:
        if not r["available"]:
            lines.append((r["id"], r["figure"], r["note"], "", "", "", "n/a"))
            continue
        ratio = fmt_ratio(r["ratio"]) + ("+" if r.get("ratio_is_lower_bound") else "")
        lines.append((r["id"], r["figure"], r["value_text"], r["reference_text"], ratio, r["target"],
                      "pass" if r["passed"] else "MISS"))
    widths = [max(len(str(x[i])) for x in lines + [head]) for i in range(len(head))]
    widths[2] = min(widths[2], 44)

    def show(cols):
        cells = [str(c) for c in cols]
        if len(cells[2]) > widths[2] and not cells[3]:  # a long note spans the columns after it
            return "  ".join(cells[i].ljust(widths[i]) for i in range(2)) + "  " + cells[2]
        return "  ".join(cells[i].ljust(widths[i]) for i in range(len(cells))).rstrip()

    print(show(head), file=out)
    print("  ".join("-" * w for w in widths), file=out)
    for cols in lines:
        print(show(cols), file=out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True, help="the smt_bench program")
    ap.add_argument("--build", required=True, help="folder of gen_inputs and libsmf_peer")
    ap.add_argument("--work", required=True, help="folder for inputs and written files")
    ap.add_argument("--smoke", action="store_true")
    ap.add_argument("--json")
    ap.add_argument("--peer-timeout", type=float, default=90)
    ap.add_argument("--win32", help="the win32-release build folder (qelhost.exe and the plug-in), run under Wine")
    ap.add_argument("--qvx", help="the qvx program (imports the dense session of the multitrack window figures)")
    a = ap.parse_args()

    os.makedirs(a.work, exist_ok=True)
    inputs = os.path.join(a.work, "inputs")
    os.makedirs(inputs, exist_ok=True)
    full = 40000 if a.smoke else 10000000
    subprocess.run([os.path.join(a.build, "gen_inputs"), inputs, str(full)], check=True)
    smf = os.path.join(inputs, "smf_4q.mid")
    smf_bytes = os.path.getsize(smf)
    log = os.path.join(a.work, "smt_bench.log")
    open(log, "w").close()

    load_at_start = os.getloadavg()
    print(f"bench: {os.cpu_count()} CPUs, load average {load_at_start[0]:.1f} at the start", flush=True)
    print(f"bench: smt_bench figures ({'smoke sizes' if a.smoke else 'full sizes'}), log {log}", flush=True)
    listed, results = run_smt_bench(a.bench, a.work, inputs, a.smoke, log)
    print("bench: SMF import and export side by side with the peers, on the same file", flush=True)
    side, peers = run_side_by_side(a.bench, a.build, a.work, inputs, smf, a.smoke, 2 if a.smoke else 3,
                                   a.peer_timeout, log)
    print("bench: window repaints in qelhost.exe under Wine", flush=True)
    try:
        repaints = run_repaints(a.win32, a.work, a.smoke, log)
    except Unavailable as e:
        repaints = {"full": e, "title": e, "frame": e}
    try:
        repaints["title_bar"] = run_skin_paint(a.win32, a.smoke, log)
    except Unavailable as e:
        repaints["title_bar"] = e
    try:
        repaints["panel_lights"] = run_panel_lights(a.win32, a.smoke, log)
    except Unavailable as e:
        repaints["panel_lights"] = e
    print("bench: the multitrack window over a dense session in qelhost.exe under Wine", flush=True)
    try:
        multitrack_paints = run_multitrack_repaints(a.win32, a.qvx, a.work, a.smoke, log)
    except Unavailable as e:
        multitrack_paints = e
    rows = build_rows(Bench(listed, results), side, peers, smf_bytes, repaints, multitrack_paints)

    print()
    print_table(rows, sys.stdout)
    missed = [r["id"] for r in rows if r["available"] and not r["passed"]]
    na = [r["id"] for r in rows if not r["available"]]
    print(f"\n{len(rows) - len(missed) - len(na)} met, {len(missed)} missed"
          f"{' (' + ', '.join(missed) + ')' if missed else ''}, {len(na)} not available")
    if a.json:
        context = {}
        out = os.path.join(a.work, "smt_bench.json")
        if os.path.exists(out):
            with open(out) as f:
                context = json.load(f).get("context", {})
        doc = {"mode": "smoke" if a.smoke else "full",
               "machine": {"cpu": platform.processor() or platform.machine(), "cpus": os.cpu_count(),
                           "load_average_at_start": load_at_start, "smt_bench_context": context},
               "units": "value and reference in seconds (growth rows: the exponent)",
               "input": {"smf": os.path.basename(smf), "bytes": smf_bytes},
               "side_by_side": {"ours": side, "peers": peers},
               "peer_versions": peer_versions(), "rows": rows}
        with open(a.json, "w") as f:
            json.dump(doc, f, indent=2)
        print(f"bench: table written to {a.json}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
