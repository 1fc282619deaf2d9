#!/usr/bin/env python3
"""A soak with invariants: a real kestrova-server and three CLI phones of two connected users.

    tests/soak/soak.py [--minutes N] [--seed S] [--build DIR] [--keep]

User A has two phones (a1, a2), user B one (b); A and B are connected. For N minutes the soak
performs random operations (add, check-off, edit, sections, at-home moves, photos) on random
phones, kills the server with SIGKILL and starts it again on the same data folder while commands
run, kills a phone's CLI with SIGKILL in the middle of a command, and takes a phone offline for a
stretch (its commands see no server; what they change is kept for later). Phones a2 and b run
with clocks off by up to ten minutes either way (KESTROVA_CLOCK_OFFSET_MS). It runs in two
stretches, each ending in a quiet point where every phone syncs until all agree:

    stretch 1 (about 2/3 of the time): operations, server restarts, phone kills, offline
        stretches → quiet point 1
    stretch 2 (the rest): operations, phone kills and offline stretches, the server keeps
        running → quiet point 2

At each quiet point it checks:
  - no crash: every command exits 0 (unless the soak killed it, or it ran offline and said that
    the server cannot be reached and what it keeps), nothing prints a sanitizer
    report or an abort, the server never dies unless killed, no core file;
  - no acknowledged write lost: a model of the expected lists follows every command that exited
    0; each row it holds is on every phone, and each row an acknowledged command removed is on
    none (rows touched by a killed command may be either way and are left alone after, and so
    may rows that an offline phone and another phone both changed before the offline phone's
    changes arrived: their stamps decide, and clocks that are off may give either);
  - convergence: all three phones hold the same shopping list, at-home list and sections;
  - bounded memory: the server's resident memory at quiet point 2 is at most SERVER_SLACK_KB above
    quiet point 1 (no restart between them), and each phone's peak resident memory for the same
    command (`dump`) at quiet point 2 is at most PHONE_SLACK_KB above quiet point 1.

The seed is printed first; the same seed replays the same choices (the timing of the machine,
and so the exact moment a kill lands, still varies). Exit status 0 when every check held.
"""

import argparse
import json
import os
import random
import re
import socket
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

# The server's memory may grow this much between the two quiet points (caches warming up), and
# a phone's peak memory for the same command this much (its lists and suggestions grow a little).
SERVER_SLACK_KB = 24 * 1024
PHONE_SLACK_KB = 16 * 1024
# How long the phones may take to agree after the operations stop.
CONVERGENCE_LIMIT_S = 120
# What a command that ran without a server says when it ends: its change stays on the phone.
# A command that could not do its own part says that first ("no item …"), and is no success.
OFFLINE_TEXT = re.compile(r"^kestrova-cli: (the server cannot be reached|no answer from the server)",
                          re.MULTILINE)
# Text that only a crash, an abort or a sanitizer writes.
CRASH_TEXT = re.compile(
    r"AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|runtime error:|"
    r"terminate called|Assertion .* failed|ASSERT failure|Segmentation fault|Aborted|"
    r"stack smashing|double free|free\(\): |malloc\(\): ")

PHONES = ["a1", "a2", "b"]
USER_OF = {"a1": "anna@example.com", "a2": "anna@example.com", "b": "bert@example.com"}
SHOPPING_SECTIONS = ["Aisle 1", "Aisle 2", "Aisle 3"]
STORES = ["", "", "Corner", "Market"]


class SoakFailure(Exception):
    pass


def tiny_png(path, shade):
    """Writes a 16 x 16 PNG of one grey shade (no imaging library needed)."""
    raw = b"".join(b"\x00" + bytes([shade]) * 16 for _ in range(16))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise SoakFailure(f"no VmRSS for process {pid}")


class Server:
    """kestrova-server on loopback; restarts keep the port and the data folder."""

    def __init__(self, binary, work):
        self.binary = binary
        self.data = os.path.join(work, "server-data")
        self.log = os.path.join(work, "server.log")
        self.out = os.path.join(work, "server.out")
        self.port = 0
        self.process = None
        self.restarts = 0
        self.lock = threading.Lock()

    def start(self):
        open(self.out, "w").close()
        with open(self.out, "a") as out, open(self.log, "a") as err:
            self.process = subprocess.Popen(
                [self.binary, "--listen", f"127.0.0.1:{self.port}", "--data", self.data],
                stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(self.out) as out:
                match = re.search(r"listening on 127\.0\.0\.1:(\d+)", out.read())
            if match:
                self.port = int(match.group(1))
                return
            if self.process.poll() is not None:
                raise SoakFailure(f"the server exited with {self.process.returncode} at start")
            time.sleep(0.02)
        raise SoakFailure("the server did not start within 30 s")

    def check_alive(self):
        if self.process.poll() is not None:
            raise SoakFailure(f"the server died by itself (status {self.process.returncode})")

    def restart(self, down_seconds):
        """SIGKILL, a moment without a server, then a start on the same data folder."""
        with self.lock:
            self.check_alive()
            self.process.kill()
            self.process.wait()
            time.sleep(down_seconds)
            self.start()
            self.restarts += 1

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def url(self):
        return f"http://127.0.0.1:{self.port}"


def unused_url():
    """An address where nothing listens: a phone sent there is offline."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}"


class Phones:
    """Runs kestrova-cli on the phones' profiles; counts, kills and measures the runs."""

    def __init__(self, cli, work, server):
        self.cli = cli
        self.work = work
        self.server = server
        # Each phone's clock offset in milliseconds, and the phones that are offline now.
        self.clock_offset_ms = {phone: 0 for phone in PHONES}
        self.offline = set()
        self.dead_url = unused_url()
        self.offline_runs = 0
        self.commands = 0
        self.kills = 0
        self.peak_rss_kb = 0
        self.peak_command = ""
        self.run_seconds = []
        # Every command with its outcome and the tail of what it wrote to stderr.
        self.log_path = os.path.join(work, "soak.log")

    def stamps(self, phone):
        """The phone's saved time marks, for the log."""
        try:
            with open(os.path.join(self.profile(phone), "settings.ini")) as settings:
                return " ".join(line.strip() for line in settings if "imestamp=" in line)
        except OSError:
            return ""

    def profile(self, phone):
        return os.path.join(self.work, phone)

    def run(self, phone, args, kill_after=None, allow_failure=False):
        """One command; returns (status, stdout, peak RSS in kB). status None: killed by us."""
        out_path = os.path.join(self.work, "cli.out")
        err_path = os.path.join(self.work, "cli.err")
        with open(out_path, "w") as out, open(err_path, "w") as err:
            started = time.monotonic()
            offline = phone in self.offline
            env = dict(os.environ, KESTROVA_CLOCK_OFFSET_MS=str(self.clock_offset_ms[phone]))
            process = subprocess.Popen(
                [self.cli, "--profile-dir", self.profile(phone), "--locale", "en_US",
                 "--backend", self.dead_url if offline else self.server.url()] + args,
                stdout=out, stderr=err, stdin=subprocess.DEVNULL, cwd=self.work, env=env)
            timer = None
            killed = threading.Event()
            # Once reaped, the process id may belong to another process: no kill after that.
            exit_lock = threading.Lock()
            exited = []
            if kill_after is not None:
                def kill():
                    with exit_lock:
                        if not exited:
                            killed.set()
                            os.kill(process.pid, signal.SIGKILL)
                timer = threading.Timer(kill_after, kill)
                timer.start()
            os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
            with exit_lock:
                exited.append(True)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            if timer:
                timer.cancel()
            elapsed = time.monotonic() - started
        self.commands += 1
        with open(out_path) as out:
            stdout = out.read()
        with open(err_path, errors="replace") as err:
            stderr = err.read()
        described = f"{phone}{' (offline)' if offline else ''}: kestrova-cli {' '.join(args)}"
        outcome = "killed" if killed.is_set() else f"exit {process.returncode}"
        with open(self.log_path, "a") as log:
            log.write(f"{time.time():.3f} {described} -> {outcome} in {elapsed:.2f} s; "
                      f"{self.stamps(phone)}\n")
            for line in stderr.splitlines()[-20:]:
                log.write(f"    {line}\n")
        if CRASH_TEXT.search(stderr):
            raise SoakFailure(f"{described} reported a crash:\n{stderr[-4000:]}")
        if killed.is_set() and process.returncode == -signal.SIGKILL:
            self.kills += 1
            return None, stdout, usage.ru_maxrss
        self.run_seconds.append(elapsed)
        if usage.ru_maxrss > self.peak_rss_kb:
            self.peak_rss_kb = usage.ru_maxrss
            self.peak_command = described
        if offline:
            self.offline_runs += 1
            # Without a server the command did its part on the phone and says what it keeps.
            if process.returncode == 1 and OFFLINE_TEXT.search(stderr):
                return 0, stdout, usage.ru_maxrss
        if process.returncode != 0 and not allow_failure:
            raise SoakFailure(f"{described} exited with {process.returncode}:\n{stderr[-4000:]}")
        return process.returncode, stdout, usage.ru_maxrss

    def ok(self, phone, args):
        status, stdout, _ = self.run(phone, args)
        return stdout

    def dump(self, phone):
        return json.loads(self.ok(phone, ["dump"]))


def shopping_section(row):
    """The section name in a shopping row's fourth cell, as the app reads it."""
    text = row[3] if len(row) > 3 else ""
    if text == "null" or ";" not in text:
        return ""
    parts = text.split(";")
    return parts[1] if len(parts) == 2 else parts[2]


def display_name(row):
    return f"{row[0]} ({row[2]})" if len(row) >= 3 and row[2] else row[0]


class Model:
    """What the lists must hold after the acknowledged commands.

    Names are unique within a run, so a row is known by its name. A name is either expected on a
    list (an acknowledged command put it there), expected gone (an acknowledged command removed
    it), or uncertain (a killed command touched it: either way is right, and the soak leaves it
    alone from then on).

    An edit keeps the item and changes its name. A phone that had not seen the edit may still
    remove the item by its old name (offline, or before the edit reached it); the removal then
    takes the edited item too, so a later removal of a name leaves its renamed forms uncertain.
    Likewise an edit of a name that is already gone races with what removed or renamed it, and
    its new name is uncertain."""

    def __init__(self):
        self.shopping = set()
        self.home = set()
        self.gone_shopping = set()
        self.gone_home = set()
        self.sections = set()
        self.gone_sections = set()
        self.uncertain = set()
        # The names an edit gave to the item that had a name.
        self.renamed = {}
        # Per phone: the names it changed while offline (not yet heard by the others), and the
        # names the others changed since it went offline (not yet heard by it).
        self.changed_offline = {}
        self.changed_meanwhile = {}
        self.races = 0

    def forget(self, *names):
        for name in names:
            self.uncertain.add(name)
            for kept in (self.shopping, self.home, self.gone_shopping, self.gone_home,
                         self.sections, self.gone_sections):
                kept.discard(name)

    def put(self, present, gone, name):
        present.add(name)
        gone.discard(name)

    def take(self, present, gone, name):
        present.discard(name)
        gone.add(name)
        if present is self.shopping:
            self.forget(*self.renamed_forms(name))

    def rename(self, old, new):
        raced = old not in self.shopping
        self.take(self.shopping, self.gone_shopping, old)
        self.put(self.shopping, self.gone_shopping, new)
        self.renamed.setdefault(old, set()).add(new)
        if raced:
            # The phone edited an item that another command had already renamed or removed
            # before the phone heard of it: a removal takes the edit along, and of two
            # concurrent names the one with the later stamp stays, which clocks that are off
            # may give to either.
            self.forget(new)

    def went_offline(self, phone):
        self.changed_offline[phone] = set()
        self.changed_meanwhile[phone] = set()

    def changed(self, phone, offline, names):
        """A command of `phone` changed `names`. An item that an offline phone and another phone
        both changed before they heard of each other's change is uncertain."""
        for name in names:
            raced = any(name in self.changed_offline.get(other, ()) for other in
                        self.changed_offline if other != phone)
            if offline:
                raced = raced or name in self.changed_meanwhile.get(phone, ())
                self.changed_offline.setdefault(phone, set()).add(name)
            for other in self.changed_meanwhile:
                if other != phone:
                    self.changed_meanwhile[other].add(name)
            if raced:
                self.races += 1
                self.forget(name, *self.renamed_forms(name))

    def renamed_forms(self, name):
        forms, todo = set(), [name]
        while todo:
            for new in self.renamed.get(todo.pop(), ()):
                if new not in forms:
                    forms.add(new)
                    todo.append(new)
        return forms

    def check(self, phone, state):
        """The model's rows against one phone's dump; returns the differences found."""
        problems = []
        shopping = {row[0] for row in state["shoppingList"]}
        home = {row[0] for row in state["fridgeList"]}
        sections = set(state["shoppingSections"])
        for label, expected, gone, held in (("shopping list", self.shopping, self.gone_shopping, shopping),
                                            ("at-home list", self.home, self.gone_home, home),
                                            ("sections", self.sections, self.gone_sections, sections)):
            missing = sorted(expected - held)
            back = sorted(gone & held)
            if missing:
                problems.append(f"{phone}: acknowledged {label} entries missing: {missing}")
            if back:
                problems.append(f"{phone}: entries an acknowledged command removed are back on the {label}: {back}")
        return problems


class Soak:
    def __init__(self, args):
        self.args = args
        self.random = random.Random(args.seed)
        self.work = tempfile.mkdtemp(prefix="kestrova-soak-")
        build = os.path.abspath(args.build)
        self.server = Server(os.path.join(build, "bin", "kestrova-server"), self.work)
        self.phones = Phones(os.path.join(build, "bin", "kestrova-cli"), self.work, self.server)
        self.model = Model()
        self.counter = 0
        self.operations = {}
        self.restart_threads = []
        self.restart_error = []
        self.pictures = []
        self.offline_stretches = 0

    def fresh(self, prefix):
        self.counter += 1
        return f"{prefix} {self.counter}"

    # --- setup -------------------------------------------------------------------------------

    def setup(self):
        for phone in ("a2", "b"):
            self.phones.clock_offset_ms[phone] = self.random.randint(-600_000, 600_000)
        print("soak: clock offsets " + ", ".join(f"{p} {self.phones.clock_offset_ms[p] / 1000:+.1f} s"
                                                  for p in PHONES), flush=True)
        os.makedirs(self.server.data)
        self.server.start()
        password = os.path.join(self.work, "password")
        with open(password, "w") as out:
            out.write("correct horse battery\n")
        for shade in (40, 120, 200):
            path = os.path.join(self.work, f"picture-{shade}.png")
            tiny_png(path, shade)
            self.pictures.append(path)
        self.phones.ok("a1", ["signup", USER_OF["a1"], "--password-file", password])
        self.phones.ok("b", ["signup", USER_OF["b"], "--password-file", password])
        self.phones.ok("a2", ["signin", USER_OF["a2"], "--password-file", password])
        self.phones.ok("a1", ["connect", USER_OF["b"]])
        self.phones.ok("b", ["approve"])
        for section in SHOPPING_SECTIONS:
            self.phones.ok("a1", ["section-add", section])
            self.model.sections.add(section)
        self.converge("setup")

    # --- operations --------------------------------------------------------------------------

    def pick_row(self, rows, *, without_photo=False, without_store=False):
        candidates = [row for row in rows if row[0] not in self.model.uncertain
                      and (not without_photo or len(row) < 5 or not row[4])
                      and (not without_store or not row[1])]
        return self.random.choice(candidates) if candidates else None

    def operation(self, phone, kill_after):
        """One random operation on the phone; returns its name and the names it touches, or
        None when the lists give it nothing to work on."""
        state = self.phones.dump(phone)
        shopping = state["shoppingList"]
        home = state["fridgeList"]
        m = self.model
        # Lists that grow long get more check-offs, so they stay about 10-40 rows.
        kinds = ["add"] * (6 if len(shopping) < 25 else 1) + ["check"] * (2 if len(shopping) < 25 else 6)
        kinds += ["edit"] * 2 + ["move-home"] * 2 + ["home-add"] * (2 if len(home) < 20 else 0)
        kinds += ["home-delete", "home-to-list"] * (1 if len(home) < 20 else 3)
        kinds += ["section-add", "section-remove", "photo-add", "photo-remove"]
        kind = self.random.choice(kinds)
        quantity = self.random.choice(["", "", "2", "1 kg", "3 x 500 g"])

        if kind == "add":
            name = self.fresh("Item")
            args = ["add", name]
            if quantity:
                args += ["--quantity", quantity]
            store = self.random.choice(STORES)
            if store:
                args += ["--store", store]
            section = self.random.choice([""] + [s for s in state["shoppingSections"] if s != "[none]"])
            if section:
                args += ["--section", section]
            return kind, args, [name], lambda: m.put(m.shopping, m.gone_shopping, name)

        if kind == "home-add":
            name = self.fresh("Food")
            args = ["home-add", name] + (["--quantity", quantity] if quantity else [])
            return kind, args, [name], lambda: m.put(m.home, m.gone_home, name)

        if kind in ("check", "move-home", "edit", "photo-add", "photo-remove"):
            row = self.pick_row(shopping, without_photo=kind == "photo-add",
                                without_store=kind.startswith("photo"))
            if row is None or (kind == "photo-remove" and (len(row) < 5 or not row[4])):
                return None
            name = row[0]
            target = ["--section", shopping_section(row)] if shopping_section(row) else []
            if kind == "check":
                args = ["check", display_name(row), "--store", row[1]] + target
                return kind, args, [name], lambda: m.take(m.shopping, m.gone_shopping, name)
            if kind == "move-home":
                args = ["move-home", display_name(row), "--store", row[1]] + target

                def moved():
                    m.take(m.shopping, m.gone_shopping, name)
                    m.put(m.home, m.gone_home, name)
                return kind, args, [name], moved
            if kind == "edit":
                renamed = self.fresh("Item")
                args = ["edit", name, "--name", renamed]
                if quantity:
                    args += ["--quantity", quantity]

                return kind, args, [name, renamed], lambda: m.rename(name, renamed)
            if kind == "photo-add":
                args = ["photo-add", display_name(row), self.random.choice(self.pictures)] + target
                return kind, args, [name], lambda: None
            args = ["photo-remove", display_name(row)] + target
            return kind, args, [name], lambda: None

        if kind in ("home-delete", "home-to-list"):
            row = self.pick_row(home)
            if row is None:
                return None
            name = row[0]
            args = [kind, name] + (["--quantity", row[1]] if len(row) > 1 and row[1] else [])
            if kind == "home-delete":
                return kind, args, [name], lambda: m.take(m.home, m.gone_home, name)

            def to_list():
                m.take(m.home, m.gone_home, name)
                m.put(m.shopping, m.gone_shopping, name)
            return kind, args, [name], to_list

        if kind == "section-add":
            section = self.fresh("Shelf")
            return kind, ["section-add", section], [section], \
                lambda: m.put(m.sections, m.gone_sections, section)

        # section-remove: only sections the soak added itself and nobody has lost track of.
        own = [s for s in state["shoppingSections"]
               if s.startswith("Shelf ") and s not in m.uncertain]
        if not own:
            return None
        section = self.random.choice(own)
        return kind, ["section-remove", section], [section], \
            lambda: m.take(m.sections, m.gone_sections, section)

    def restart_during_next_command(self):
        def restart():
            try:
                time.sleep(self.random_restart_delay)
                self.server.restart(self.random_down_time)
            except Exception as error:  # reported by the main thread
                self.restart_error.append(error)
        self.random_restart_delay = self.random.uniform(0.0, 1.2)
        self.random_down_time = self.random.uniform(0.0, 2.0)
        thread = threading.Thread(target=restart)
        thread.start()
        return thread

    def stretch(self, seconds, restarts):
        deadline = time.monotonic() + seconds
        # When each offline phone comes back.
        back_at = {}
        while time.monotonic() < deadline:
            now = time.monotonic()
            for gone in [p for p, t in back_at.items() if t <= now]:
                self.phones.offline.discard(gone)
                del back_at[gone]
            if self.random.random() < 0.04:
                gone = self.random.choice(PHONES)
                if gone not in back_at:
                    back_at[gone] = now + self.random.uniform(10, 40)
                    self.phones.offline.add(gone)
                    self.model.went_offline(gone)
                    self.offline_stretches += 1
            phone = self.random.choice(PHONES)
            kill = self.random.random() < 0.08
            restart = restarts and self.random.random() < 0.06
            # A kill lands at a random moment of a typical command's run.
            typical = sorted(self.phones.run_seconds)[len(self.phones.run_seconds) // 2]
            kill_after = self.random.uniform(0.05, typical * 1.2) if kill else None
            chosen = self.operation(phone, kill_after)
            if chosen is None:
                continue
            kind, args, names, acknowledged = chosen
            offline = phone in self.phones.offline
            thread = self.restart_during_next_command() if restart else None
            status, _, _ = self.phones.run(phone, args, kill_after=kill_after)
            if thread:
                thread.join()
                if self.restart_error:
                    raise SoakFailure(f"server restart failed: {self.restart_error[0]}")
            self.server.check_alive()
            if status is None:
                self.model.forget(*names)
                self.operations[kind + " (killed)"] = self.operations.get(kind + " (killed)", 0) + 1
            else:
                acknowledged()
                self.model.changed(phone, offline, names)
                self.operations[kind] = self.operations.get(kind, 0) + 1
        self.phones.offline.clear()

    # --- quiet points ------------------------------------------------------------------------

    def lists_of(self, state):
        return {key: state[key] for key in ("shoppingList", "fridgeList", "shoppingSections",
                                            "fridgeSections")}

    def converge(self, label):
        """Every phone syncs until all three hold the same lists; returns the seconds it took."""
        started = time.monotonic()
        while True:
            states = {}
            for phone in PHONES:
                self.phones.ok(phone, ["sync", "--seconds", "1"])
            for phone in PHONES:
                states[phone] = self.phones.dump(phone)
            lists = [self.lists_of(states[phone]) for phone in PHONES]
            if all(lists[0] == other for other in lists[1:]):
                return time.monotonic() - started, states
            if time.monotonic() - started > CONVERGENCE_LIMIT_S:
                detail = "\n".join(f"  {p}: {json.dumps(self.lists_of(states[p]))}" for p in PHONES)
                raise SoakFailure(f"{label}: the phones did not converge in {CONVERGENCE_LIMIT_S} s:\n{detail}")

    def quiet_point(self, label):
        seconds, states = self.converge(label)
        problems = []
        for phone in PHONES:
            problems += self.model.check(phone, states[phone])
        if problems:
            raise SoakFailure(f"{label}: " + "\n".join(problems))
        # Every phone has heard every change now: nothing races any more.
        self.model.changed_offline.clear()
        self.model.changed_meanwhile.clear()
        phone_rss = {}
        for phone in PHONES:
            _, _, peak = self.phones.run(phone, ["dump"])
            phone_rss[phone] = peak
        server_rss = rss_kb(self.server.process.pid)
        rows = len(states["a1"]["shoppingList"]), len(states["a1"]["fridgeList"])
        print(f"soak: {label}: converged in {seconds:.1f} s; {rows[0]} shopping rows, {rows[1]} "
              f"at-home rows; server RSS {server_rss} kB; phone peak RSS (dump) "
              + ", ".join(f"{p} {phone_rss[p]} kB" for p in PHONES), flush=True)
        return server_rss, phone_rss

    # --- the run -----------------------------------------------------------------------------

    def run(self):
        print(f"soak: seed {self.args.seed}, {self.args.minutes} minutes, work folder {self.work}", flush=True)
        started = time.monotonic()
        self.setup()
        total = self.args.minutes * 60 - (time.monotonic() - started)
        self.stretch(max(total * 2 / 3, 10), restarts=True)
        server_1, phones_1 = self.quiet_point("quiet point 1 (after restarts and kills)")
        self.stretch(max(total / 3, 10), restarts=False)
        server_2, phones_2 = self.quiet_point("quiet point 2 (server kept running)")

        if server_2 > server_1 + SERVER_SLACK_KB:
            raise SoakFailure(f"server RSS grew from {server_1} kB to {server_2} kB between the "
                              f"quiet points (slack {SERVER_SLACK_KB} kB)")
        for phone in PHONES:
            if phones_2[phone] > phones_1[phone] + PHONE_SLACK_KB:
                raise SoakFailure(f"{phone}: peak RSS of dump grew from {phones_1[phone]} kB to "
                                  f"{phones_2[phone]} kB (slack {PHONE_SLACK_KB} kB)")
        self.check_logs()
        done = sum(count for kind, count in self.operations.items() if "killed" not in kind)
        print(f"soak: {done} operations acknowledged, {self.phones.kills} phone commands killed, "
              f"{self.server.restarts} server restarts, {self.offline_stretches} offline stretches "
              f"({self.phones.offline_runs} offline runs, {self.model.races} items raced with an "
              f"offline phone), {self.phones.commands} CLI runs in "
              f"{(time.monotonic() - started) / 60:.1f} min", flush=True)
        print("soak: operations: " + ", ".join(f"{k} {v}" for k, v in sorted(self.operations.items())))
        print(f"soak: peak CLI RSS {self.phones.peak_rss_kb} kB ({self.phones.peak_command})")
        print(f"soak: seed {self.args.seed}: every invariant held")

    def check_logs(self):
        with open(self.server.log, errors="replace") as log:
            text = log.read()
        if CRASH_TEXT.search(text):
            raise SoakFailure(f"the server log reports a crash:\n{text[-4000:]}")
        cores = [name for name in os.listdir(self.work) if name.startswith("core")]
        if cores:
            raise SoakFailure(f"core files: {cores}")

    def close(self, failed):
        self.server.stop()
        for thread in self.restart_threads:
            thread.join()
        if failed or self.args.keep:
            print(f"soak: the work folder stays: {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--build", default="build", help="the build folder with bin/")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 2**31)
    soak = Soak(args)
    failed = True
    try:
        soak.run()
        failed = False
    except SoakFailure as failure:
        print(f"soak: FAILED (seed {args.seed}): {failure}", file=sys.stderr)
    finally:
        soak.close(failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
