#!/usr/bin/env python3
"""The pass benchmark: Tamrix against the bare read/write loop of the record format.

Usage: run_bench.py BUILD_DIR [--runs N] [--sizes 10000,1000000]
                    [--only floor,headless,changes,restore,rerun,pty,pty8k,tmux]
                    [--keep]
                    [--counters 100000]

Writes demo file databases (make_demo_bbs, fixed seed) under BUILD_DIR/bench-data
and times, alternating and repeated, over a fresh copy each time:
  floor     BUILD_DIR/io_floor: one pread per record, one pwrite per record in use,
            an fsync at the end
  headless  tamrix with standard input /dev/null and standard output a file
  changes   the same with --changes: the change list written beside
  restore   tamrix --restore of that list over the database that run left
  rerun     tamrix headless again over the database a complete run left:
            nothing is left to change
  pty       tamrix on a bare pseudo-terminal of 80x30 (its controlling
            terminal), read by the driver as fast as the bytes come
  pty8k     the same, the terminal read at 8 KiB/s
  tmux      tamrix in a pane of 80x30 of a tmux server of its own
Each run goes through BUILD_DIR/run_measured, which takes its wall time, peak
resident memory and the bytes the program wrote (see there why the driver
cannot).

For each it prints the median wall time, records per second, the ratio to the
floor and to headless, the peak resident memory, the bytes written to the
file database (all the bytes the program wrote, less those that went to
standard output and standard error), and for the terminals the bytes written
to the terminal per second (for tmux counted by pipe-pane, as tmux read them
from the pty; for a bare pty as the driver read them). Every run is checked:
its exit status, the database bytes after it, and for Tamrix the closing
report and the final screen (headless and in tmux; the bare pty is not
emulated), against reference.json (taken with the unoptimised code); a
re-run must leave the database's bytes and modification time as they were.
A mismatch fails the benchmark; the goals are reported, not enforced.

Then, over the demo database of --counters records (100,000; 0: none), the
units that do not drift with the machine: instructions per record of a first
pass and of a re-run (valgrind's cachegrind, start-up included) and system
calls per 1,000 records of a first pass, one with --changes and a re-run
(strace -f -c), each run checked as above. Without valgrind or strace the
benchmark says so and leaves those figures out.

The same script, called by itself with --in-pane or --count, is the runner
inside the tmux pane and the byte counter behind pipe-pane.
"""

import argparse
import fcntl
import hashlib
import json
import os
import pty
import re
import shlex
import shutil
import statistics
import subprocess
import struct
import sys
import termios
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, 'reference.json')
KINDS = ('floor', 'headless', 'changes', 'restore', 'rerun', 'pty', 'pty8k', 'tmux')
TERMINALS = ('pty', 'pty8k', 'tmux')
SLOW_RATE = 8192  # bytes a second, pty8k
PANE_ROWS, PANE_COLUMNS = 30, 80
LOCALE = 'C.UTF-8'


class BenchFailure(Exception):
    pass


def sha256_file(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                return digest.hexdigest()
            digest.update(block)


def spawn_and_wait(measure, result, argv, env, stdin=None, stdout=None, stderr=None,
                   setsid=False, started=None):
    """Runs argv (absolute path first) under the `measure` program (run_measured)
    with the given files as its standard descriptors (None: inherited), in a
    session of its own when `setsid` (a terminal opened first becomes its
    controlling terminal). `started`, when given, is called once it runs.
    Returns (seconds, exit code, peak resident KiB, bytes written) of argv
    alone."""
    actions = []
    for fd, path, flags in ((0, stdin, os.O_RDONLY),
                            (1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC),
                            (2, stderr, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)):
        if path is not None:
            if setsid and os.path.realpath(path).startswith('/dev/pts/'):
                flags = os.O_RDWR
            actions.append((os.POSIX_SPAWN_OPEN, fd, path, flags, 0o644))
    pid = os.posix_spawn(measure, [measure, result, *argv], env, file_actions=actions,
                         setsid=setsid)
    if started:
        started()
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise BenchFailure('%s failed for %s (status %d)'
                           % (measure, argv[0], os.waitstatus_to_exitcode(status)))
    with open(result) as f:
        seconds, rss, code, written = f.read().split()
    os.unlink(result)
    return float(seconds), int(code), int(rss), int(written)


# --- Inside the pane and behind pipe-pane ---------------------------------

def wait_fifo(path):
    """Blocks until the driver has written to and closed the FIFO."""
    with open(path, 'rb') as f:
        f.read()


def in_pane(job_path):
    with open(job_path) as f:
        job = json.load(f)
    env = dict(job['env'])
    env['TERM'] = os.environ.get('TERM', 'screen')
    wait_fifo(job['go'])
    try:
        seconds, code, rss, written = spawn_and_wait(job['measure'], job['result'] + '.run',
                                                     job['argv'], env, stderr=job['stderr'])
        result = {'seconds': seconds, 'code': code, 'rss': rss, 'written': written}
    except (OSError, BenchFailure) as error:
        result = {'error': str(error)}
    with open(job['result'] + '.tmp', 'w') as f:
        json.dump(result, f)
    os.rename(job['result'] + '.tmp', job['result'])
    # Nothing more may reach the pane: it stays as Tamrix left it until the
    # driver has read the screen.
    wait_fifo(job['release'])


def count(path):
    total = 0
    while True:
        block = sys.stdin.buffer.read1(1 << 16)
        if not block:
            break
        total += len(block)
    with open(path + '.tmp', 'w') as f:
        f.write(str(total))
    os.rename(path + '.tmp', path)


# --- The driver ------------------------------------------------------------

def wait_for_file(path, seconds, what):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise BenchFailure('timed out waiting for %s (%s)' % (what, path))
        time.sleep(0.005)


def open_fifo_writer(path, seconds):
    """Opens the FIFO for writing once its reader is there, then closes it."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            os.close(fd)
            return
        except OSError:
            if time.monotonic() > deadline:
                raise BenchFailure('the runner in the tmux pane never started (%s)' % path)
            time.sleep(0.005)


class Dataset:
    """One demo BBS of `records` records under the build directory."""

    def __init__(self, build, data_dir, records, seed, reference):
        self.build = build
        self.records = records
        self.seed = seed
        self.reference = reference
        self.root = os.path.join(data_dir, 'bbs-%d' % records)
        self.database = os.path.join(self.root, 'WC', 'FILEDB', 'ALLFILES.DAT')
        self.pristine = os.path.join(data_dir, 'pristine-%d.dat' % records)
        self.renewed = os.path.join(data_dir, 'renewed-%d.dat' % records)
        self.scratch = os.path.join(data_dir, 'out-%d' % records)
        self.changes = os.path.join(self.scratch, 'bench-changes.csv')
        self.measure = os.path.join(build, 'run_measured')

    def generate(self):
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.scratch, exist_ok=True)
        subprocess.run([os.path.join(self.build, 'make_demo_bbs'), self.root,
                        str(self.records), str(self.seed)], check=True)
        os.replace(self.database, self.pristine)
        digest = sha256_file(self.pristine)
        if digest != self.reference['input']:
            raise BenchFailure(
                'the demo generator wrote a different database for %d records, seed %d '
                '(sha256 %s, reference %s): the reference no longer applies'
                % (self.records, self.seed, digest, self.reference['input']))
        # One complete run, checked as any other: the screen the pane must
        # show, and the database a re-run starts from.
        self.screen_text = None
        self.fresh_copy(self.pristine)
        run_headless(self)
        shutil.copyfile(self.database, self.renewed)

    def fresh_copy(self, source=None):
        """The working database as generated (or `source`); written back to
        disk so that the timed run does not share the machine with the copy's
        writeback."""
        if os.path.exists(self.database):
            os.unlink(self.database)
        shutil.copyfile(source or self.pristine, self.database)
        os.sync()

    def spawn(self, argv, env, **files):
        return spawn_and_wait(self.measure, os.path.join(self.scratch, 'measured'), argv, env,
                              **files)

    def tamrix_env(self):
        return {'WCHOME': 'C:\\WC', 'TAMRIX_DRIVE_C': self.root,
                'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
                'LANG': LOCALE, 'LC_ALL': LOCALE}

    def check_database(self, kind, expected):
        digest = sha256_file(self.database)
        if digest != expected:
            raise BenchFailure('%s, %d records: the database after the run differs from the '
                               'reference (sha256 %s, expected %s)'
                               % (kind, self.records, digest, expected))

    def rerun_report(self):
        """The report of a run with nothing left to change: every record in
        use kept."""
        match = re.match(r'(tamrix: \d+ records, (\d+) in use), ', self.reference['report'])
        return '%s, 0 changed, %s kept; ran to the end\n' % match.groups()

    def check_report(self, kind, stderr_path, expected=None):
        expected = expected or self.reference['report']
        with open(stderr_path, encoding='utf-8', errors='replace') as f:
            report = f.read()
        if report != expected:
            raise BenchFailure('%s, %d records: the closing report differs from the '
                               'reference:\n  got      %r\n  expected %r'
                               % (kind, self.records, report, expected))

    def check_code(self, kind, code, stderr_path):
        if code != 0:
            with open(stderr_path, errors='replace') as f:
                raise BenchFailure('%s, %d records: exit status %d\n%s'
                                   % (kind, self.records, code, f.read()))


def database_bytes(written, *others):
    """The bytes written to the database: all the program wrote, less what
    went elsewhere (`others`: byte counts, or paths of files it wrote)."""
    for other in others:
        written -= other if isinstance(other, int) else os.path.getsize(other)
    return written


def run_floor(ds):
    err = os.path.join(ds.scratch, 'floor.err')
    seconds, code, rss, written = ds.spawn([os.path.join(ds.build, 'io_floor'), ds.database],
                                           {}, stdin=os.devnull, stdout=os.devnull, stderr=err)
    ds.check_code('floor', code, err)
    # The floor writes every record back as it read it.
    ds.check_database('floor', ds.reference['input'])
    return {'seconds': seconds, 'rss': rss, 'db_bytes': database_bytes(written, err)}


def run_headless(ds, kind='headless'):
    out = os.path.join(ds.scratch, kind + '.screen')
    err = os.path.join(ds.scratch, kind + '.err')
    before = os.stat(ds.database).st_mtime_ns
    seconds, code, rss, written = ds.spawn([os.path.join(ds.build, 'tamrix')], ds.tamrix_env(),
                                           stdin=os.devnull, stdout=out, stderr=err)
    ds.check_code(kind, code, err)
    if kind == 'rerun':
        # The last panel shows the keys the run before wrote as the old ones;
        # every other row is as after the first run.
        with open(out, encoding='utf-8') as f:
            rows = f.read().split('\n')
        first = ds.screen_text.split('\n')
        differ = [i + 1 for i, (a, b) in enumerate(zip(rows, first))
                  if a != b and not a.startswith('     Old Keys; ')]
        if differ or len(rows) != len(first):
            raise BenchFailure('rerun, %d records: the final screen differs from the first '
                               'run\'s in rows %s; it is in %s' % (ds.records, differ, out))
        ds.check_report(kind, err, ds.rerun_report())
        ds.check_database(kind, ds.reference['database'])
        if os.stat(ds.database).st_mtime_ns != before:
            raise BenchFailure('rerun, %d records: the database\'s modification time changed'
                               % ds.records)
    else:
        digest = sha256_file(out)
        if digest != ds.reference['screen']:
            raise BenchFailure('%s, %d records: the final screen differs from the reference '
                               '(sha256 %s, expected %s); it is in %s'
                               % (kind, ds.records, digest, ds.reference['screen'], out))
        ds.check_report(kind, err)
        ds.check_database(kind, ds.reference['database'])
        with open(out, encoding='utf-8') as f:
            ds.screen_text = f.read()
    return {'seconds': seconds, 'rss': rss, 'db_bytes': database_bytes(written, out, err)}


def run_rerun(ds):
    return run_headless(ds, 'rerun')


def run_changes(ds):
    """A first pass with --changes; its list is kept for the restore."""
    out = os.path.join(ds.scratch, 'changes.screen')
    err = os.path.join(ds.scratch, 'changes.err')
    if os.path.exists(ds.changes):
        os.unlink(ds.changes)
    seconds, code, rss, written = ds.spawn(
        [os.path.join(ds.build, 'tamrix'), '--changes', ds.changes], ds.tamrix_env(),
        stdin=os.devnull, stdout=out, stderr=err)
    ds.check_code('changes', code, err)
    if sha256_file(out) != ds.reference['screen']:
        raise BenchFailure('changes, %d records: the final screen differs from the reference; '
                           'it is in %s' % (ds.records, out))
    ds.check_report('changes', err)
    ds.check_database('changes', ds.reference['database'])
    return {'seconds': seconds, 'rss': rss,
            'db_bytes': database_bytes(written, out, err, ds.changes)}


def run_restore(ds):
    """--restore of the list a run with --changes wrote, over the database it
    left: the database as generated comes back."""
    if not os.path.exists(ds.changes):
        ds.fresh_copy(ds.pristine)
        run_changes(ds)
    ds.fresh_copy(ds.renewed)
    out = os.path.join(ds.scratch, 'restore.out')
    err = os.path.join(ds.scratch, 'restore.err')
    seconds, code, rss, written = ds.spawn(
        [os.path.join(ds.build, 'tamrix'), '--restore', ds.changes], ds.tamrix_env(),
        stdin=os.devnull, stdout=out, stderr=err)
    ds.check_code('restore', code, err)
    ds.check_database('restore', ds.reference['input'])
    return {'seconds': seconds, 'rss': rss, 'db_bytes': database_bytes(written, out, err)}


class PtyReader(threading.Thread):
    """Reads the master side of a pty until every slave is closed, as fast as
    the bytes come or at `rate` bytes a second; counts the bytes."""

    def __init__(self, master, rate=None):
        super().__init__(daemon=True)
        self.master, self.rate, self.total = master, rate, 0

    def run(self):
        start = time.monotonic()
        while True:
            want = 1 << 16
            if self.rate:
                allowed = int((time.monotonic() - start) * self.rate) - self.total
                if allowed <= 0:
                    time.sleep(0.005)
                    continue
                want = min(want, allowed)
            try:
                block = os.read(self.master, want)
            except OSError:  # EIO: no slave is open any more
                return
            if not block:
                return
            self.total += len(block)


def run_pty(ds, kind='pty'):
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack('HHHH', PANE_ROWS, PANE_COLUMNS, 0, 0))
    slave_path = os.ttyname(slave)
    err = os.path.join(ds.scratch, kind + '.err')
    env = dict(ds.tamrix_env(), TERM='xterm')
    reader = PtyReader(master, SLOW_RATE if kind == 'pty8k' else None)
    try:
        seconds, code, rss, written = ds.spawn(
            [os.path.join(ds.build, 'tamrix')], env, stdin=slave_path, stdout=slave_path,
            stderr=err, setsid=True, started=lambda: (os.close(slave), reader.start()))
        reader.join(timeout=60)
    finally:
        os.close(master)
    ds.check_code(kind, code, err)
    ds.check_report(kind, err)
    ds.check_database(kind, ds.reference['database'])
    return {'seconds': seconds, 'rss': rss, 'bytes': reader.total,
            'db_bytes': database_bytes(written, reader.total, err)}


def run_pty8k(ds):
    return run_pty(ds, 'pty8k')


def pane_lines(tmux):
    text = tmux('capture-pane', '-p', '-t', '0').decode('utf-8', errors='replace')
    return [line.rstrip() for line in text.split('\n')]


def run_tmux(ds):
    tag = uuid.uuid4().hex[:10]
    socket = 'tamrix-bench-' + tag
    work = os.path.join(ds.scratch, 'tmux-' + tag)
    os.makedirs(work)
    paths = {name: os.path.join(work, name)
             for name in ('job.json', 'go', 'release', 'result', 'bytes', 'err')}
    os.mkfifo(paths['go'])
    os.mkfifo(paths['release'])
    job = {'argv': [os.path.join(ds.build, 'tamrix')], 'env': ds.tamrix_env(),
            'measure': ds.measure, 'go': paths['go'], 'release': paths['release'],
            'result': paths['result'], 'stderr': paths['err']}
    with open(paths['job.json'], 'w') as f:
        json.dump(job, f)

    def tmux(*args):
        return subprocess.run(['tmux', '-L', socket, '-f', '/dev/null', *args],
                              capture_output=True, timeout=30, check=True).stdout

    me = shlex.quote(os.path.abspath(__file__))
    python = shlex.quote(sys.executable)
    try:
        tmux('new-session', '-d', '-x', str(PANE_COLUMNS), '-y', str(PANE_ROWS),
             'exec %s %s --in-pane %s' % (python, me, shlex.quote(paths['job.json'])))
        tmux('pipe-pane', '-t', '0',
             'exec %s %s --count %s' % (python, me, shlex.quote(paths['bytes'])))
        open_fifo_writer(paths['go'], 30)
        wait_for_file(paths['result'], 600, 'the run in the tmux pane')
        with open(paths['result']) as f:
            result = json.load(f)
        if 'error' in result:
            raise BenchFailure('tmux: the pane could not start tamrix: ' + result['error'])
        ds.check_code('tmux', result['code'], paths['err'])
        # The pane shows what the headless run wrote, once tmux has taken in
        # the last bytes.
        expected = [line.rstrip() for line in ds.screen_text.split('\n')][:25]
        deadline = time.monotonic() + 10
        while True:
            shown = pane_lines(tmux)[:25]
            if shown == expected:
                break
            if time.monotonic() > deadline:
                diff = [(i + 1, s, e) for i, (s, e) in enumerate(zip(shown, expected)) if s != e]
                raise BenchFailure('tmux, %d records: the final screen in the pane differs '
                                   'from the headless one: %r' % (ds.records, diff[:3]))
            time.sleep(0.02)
        open_fifo_writer(paths['release'], 30)
        tmux('kill-server')
        wait_for_file(paths['bytes'], 30, 'the byte count of pipe-pane')
    finally:
        subprocess.run(['tmux', '-L', socket, 'kill-server'], capture_output=True)
        # A server that was killed leaves its socket behind.
        socket_dir = os.path.join(os.environ.get('TMUX_TMPDIR', '/tmp'), 'tmux-%d' % os.getuid())
        try:
            os.unlink(os.path.join(socket_dir, socket))
        except OSError:
            pass
    with open(paths['bytes']) as f:
        written = int(f.read())
    ds.check_report('tmux', paths['err'])
    ds.check_database('tmux', ds.reference['database'])
    db_bytes = database_bytes(result['written'], written, paths['err'])
    shutil.rmtree(work, ignore_errors=True)
    return {'seconds': result['seconds'], 'rss': result['rss'], 'bytes': written,
            'db_bytes': db_bytes}


RUNNERS = {'floor': run_floor, 'headless': run_headless, 'changes': run_changes,
           'restore': run_restore, 'rerun': run_rerun, 'pty': run_pty,
           'pty8k': run_pty8k, 'tmux': run_tmux}


def cachegrind_instructions(ds, argv, scratch):
    out = os.path.join(scratch, 'cachegrind.out')
    screen = os.path.join(scratch, 'counted.screen')
    err = os.path.join(scratch, 'counted.err')
    with open(os.devnull) as stdin, open(screen, 'wb') as stdout, open(err, 'wb') as stderr:
        code = subprocess.call(['valgrind', '--tool=cachegrind', '--cache-sim=no',
                                '--cachegrind-out-file=' + out, '--log-file=' + out + '.log']
                               + argv, env=ds.tamrix_env(), stdin=stdin, stdout=stdout,
                               stderr=stderr)
    ds.check_code('cachegrind', code, err)
    with open(out) as f:
        summary = [line for line in f if line.startswith('summary:')]
    return int(summary[0].split()[1]), screen, err


def strace_calls(ds, argv, scratch):
    out = os.path.join(scratch, 'strace.out')
    err = os.path.join(scratch, 'counted.err')
    with open(os.devnull) as stdin, open(os.devnull, 'wb') as stdout, \
            open(err, 'wb') as stderr:
        code = subprocess.call(['strace', '-f', '-c', '-o', out] + argv, env=ds.tamrix_env(),
                               stdin=stdin, stdout=stdout, stderr=stderr)
    ds.check_code('strace', code, err)
    with open(out) as f:
        total = [line.split() for line in f if line.split()[-1:] == ['total']]
    return int(total[0][3]), err


def counters(ds):
    """Instructions per record and system calls per 1,000 records, each run
    checked; the lines to print."""
    tamrix = os.path.join(ds.build, 'tamrix')
    match = re.search(r'(\d+) changed', ds.reference['report'])
    changed = int(match.group(1))
    blocks = -(-ds.records // 220)
    lines = ['Counters over %d records (start-up included):' % ds.records]
    if shutil.which('valgrind') is None:
        lines.append('  instructions per record: not measured, valgrind is not installed')
    else:
        changes = os.path.join(ds.scratch, 'changes.csv')
        counts = {}
        for kind, argv in (('first pass', [tamrix]), ('re-run', [tamrix]),
                           ('--changes', [tamrix, '--changes', changes])):
            ds.fresh_copy(ds.renewed if kind == 're-run' else ds.pristine)
            if os.path.exists(changes):
                os.unlink(changes)
            count, screen, err = cachegrind_instructions(ds, argv, ds.scratch)
            if kind != 're-run':
                if sha256_file(screen) != ds.reference['screen']:
                    raise BenchFailure('cachegrind run: the final screen differs from the '
                                       'reference; it is in %s' % screen)
                ds.check_report('cachegrind', err)
            else:
                ds.check_report('cachegrind re-run', err, ds.rerun_report())
            ds.check_database('cachegrind ' + kind, ds.reference['database'])
            counts[kind] = count
            if kind == '--changes':
                per = (count - counts['first pass']) / changed
                lines.append('  %-4s instructions per changed record\'s row:  %7.0f (goal <= 2,500)'
                             % ('met' if per <= 2500 else 'MISS', per))
                continue
            per = count / ds.records
            lines.append('  %-4s instructions per record, %-10s %7.0f (goal <= 2,500)'
                         % ('met' if per <= 2500 else 'MISS', kind + ':', per))
    if shutil.which('strace') is None:
        lines.append('  system calls: not measured, strace is not installed')
    else:
        changes = os.path.join(ds.scratch, 'changes.csv')
        first = None
        for kind, argv, goal in (
                ('first pass', [tamrix], 2 * changed + blocks + 200),
                ('--changes', [tamrix, '--changes', changes], None),
                ('re-run', [tamrix], blocks + 200)):
            ds.fresh_copy(ds.renewed if kind == 're-run' else ds.pristine)
            if os.path.exists(changes):
                os.unlink(changes)
            calls, err = strace_calls(ds, argv, ds.scratch)
            if kind == 're-run':
                ds.check_report('strace re-run', err, ds.rerun_report())
            else:
                ds.check_report('strace ' + kind, err)
            ds.check_database('strace ' + kind, ds.reference['database'])
            # With a list: the first pass's calls, one write per block, 200 more.
            first = calls if first is None else first
            goal = goal if goal is not None else first + blocks + 200
            lines.append('  %-4s system calls, %-10s %7d, %7.1f per 1,000 records (goal <= %d)'
                         % ('met' if calls <= goal else 'MISS', kind + ':', calls,
                            calls * 1000 / ds.records, goal))
    return lines


def machine():
    model = '?'
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    model = line.split(':', 1)[1].strip()
                    break
    except OSError:
        pass
    return 'nproc %d, CPU %s, kernel %s %s' % (os.cpu_count() or 0, model, os.uname().sysname,
                                              os.uname().release)


def report(datasets, results, runs):
    print()
    print('Machine: ' + machine())
    print('Median of %d runs each, alternating; a fresh copy of the database before each run.'
          % runs)
    print()
    header = ('records', 'run', 'wall s', 'records/s', 'x floor', 'x headless', 'peak RSS KiB',
              'database bytes written', 'terminal KiB/s')
    rows = []
    medians = {}
    for ds in datasets:
        for kind in KINDS:
            got = results[ds.records][kind]
            if not got:
                continue
            seconds = statistics.median(r['seconds'] for r in got)
            rss = max(r['rss'] for r in got)
            db_bytes = statistics.median(r['db_bytes'] for r in got)
            rate = statistics.median(r['bytes'] / r['seconds'] / 1024 for r in got) \
                if kind in TERMINALS else None
            medians[(ds.records, kind)] = {'seconds': seconds, 'rss': rss, 'rate': rate,
                                           'db_bytes': db_bytes}
            floor = medians.get((ds.records, 'floor'))
            headless = medians.get((ds.records, 'headless'))
            rows.append((str(ds.records), kind, '%.3f' % seconds,
                         '%.0f' % (ds.records / seconds),
                         '%.2f' % (seconds / floor['seconds']) if floor else '-',
                         '%.2f' % (seconds / headless['seconds'])
                         if headless and kind in TERMINALS + ('changes', 'restore') else '-',
                         str(rss), '%d' % db_bytes, '%.1f' % rate if rate is not None else '-'))
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    line = lambda cells: '| ' + ' | '.join(c.rjust(w) for c, w in zip(cells, widths)) + ' |'
    print(line(header))
    print('|' + '|'.join('-' * (w + 1) + ':' for w in widths) + '|')
    for row in rows:
        print(line(row))
    print()
    print('Peak RSS is the largest of the runs; the other columns are medians.')
    print('Every run was checked against bench/reference.json: database, screen, report.')
    goals(datasets, medians)


def goals(datasets, medians):
    big = max(ds.records for ds in datasets)
    verdicts = []
    floor, headless, rerun = (medians.get((big, k)) for k in ('floor', 'headless', 'rerun'))
    if floor and headless:
        ratio = headless['seconds'] / floor['seconds']
        verdicts.append(('headless, %d records, <= 1.0 x floor' % big, ratio <= 1.0,
                         '%.2f x' % ratio))
    if floor and rerun:
        ratio = rerun['seconds'] / floor['seconds']
        verdicts.append(('re-run, %d records, <= 0.2 x floor' % big, ratio <= 0.2,
                         '%.2f x' % ratio))
        verdicts.append(('re-run, %d records, 0 bytes written to the database' % big,
                         rerun['db_bytes'] == 0, '%d bytes' % rerun['db_bytes']))
    for kind, limit in (('changes', 1.3), ('restore', 1.5)):
        got = medians.get((big, kind))
        if headless and got:
            ratio = got['seconds'] / headless['seconds']
            verdicts.append(('%s, %d records, <= %.1f x headless' % (kind, big, limit),
                             ratio <= limit, '%.2f x' % ratio))
    pty8k = medians.get((big, 'pty8k'))
    if headless and pty8k:
        late = pty8k['seconds'] - headless['seconds']
        verdicts.append(('pty8k, %d records, ends <= 1.0 s after headless' % big, late <= 1.0,
                         '%.2f s' % late))
    for kind, limit in (('tmux', 1.15), ('pty', 1.15)):
        got = medians.get((big, kind))
        if headless and got:
            ratio = got['seconds'] / headless['seconds']
            verdicts.append(('%s, %d records, <= %.2f x headless' % (kind, big, limit),
                             ratio <= limit, '%.2f x' % ratio))
    tmux = medians.get((big, 'tmux'))
    if tmux:
        verdicts.append(('tmux, %d records, < 256 KiB/s to the terminal' % big,
                         tmux['rate'] < 256, '%.1f KiB/s' % tmux['rate']))
    for kind in KINDS[1:]:
        sizes = [medians[(ds.records, kind)]['rss'] for ds in datasets
                 if (ds.records, kind) in medians]
        if len(sizes) >= 2:
            spread = max(sizes) - min(sizes)
            verdicts.append(('%s peak RSS the same within 1 MiB for all sizes, < 8 MiB' % kind,
                             spread <= 1024 and max(sizes) < 8192,
                             '%d-%d KiB' % (min(sizes), max(sizes))))
    print()
    print('Goals:')
    for name, met, figure in verdicts:
        print('  %-4s %s: %s' % ('met' if met else 'MISS', name, figure))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--in-pane':
        return in_pane(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == '--count':
        return count(sys.argv[2])

    parser = argparse.ArgumentParser(description='The pass benchmark of Tamrix.')
    parser.add_argument('build', help='the build directory (tamrix, io_floor, make_demo_bbs)')
    parser.add_argument('--runs', type=int, default=5, help='runs of each kind per size')
    parser.add_argument('--sizes', default='10000,1000000', help='record counts, comma-separated')
    parser.add_argument('--only', default=','.join(KINDS), help='kinds of run, comma-separated')
    parser.add_argument('--keep', action='store_true', help='keep the databases afterwards')
    parser.add_argument('--counters', type=int, default=100000,
                        help='records for the instruction and system-call counts (0: none)')
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    kinds = [k for k in KINDS if k in args.only.split(',')]
    if args.runs < 1:
        parser.error('--runs must be at least 1')
    if 'tmux' in kinds and shutil.which('tmux') is None:
        print('run_bench: tmux is not installed', file=sys.stderr)
        return 1
    with open(REFERENCE) as f:
        reference = json.load(f)
    by_size = {run['records']: run for run in reference['runs']}

    data_dir = os.path.join(build, 'bench-data')
    datasets = []
    for size in (int(s) for s in args.sizes.split(',')):
        if size not in by_size:
            print('run_bench: no reference for %d records (have %s)'
                  % (size, ', '.join(str(s) for s in sorted(by_size))), file=sys.stderr)
            return 1
        datasets.append(Dataset(build, data_dir, size, reference['seed'], by_size[size]))

    if args.counters and args.counters not in by_size:
        print('run_bench: no reference for %d records (have %s)'
              % (args.counters, ', '.join(str(s) for s in sorted(by_size))), file=sys.stderr)
        return 1
    counted = Dataset(build, data_dir, args.counters, reference['seed'],
                      by_size[args.counters]) if args.counters else None

    results = {ds.records: {kind: [] for kind in KINDS} for ds in datasets}
    counter_lines = []
    try:
        for ds in datasets:
            print('generating %d records (seed %d)' % (ds.records, ds.seed), flush=True)
            ds.generate()
        for rep in range(args.runs):
            for ds in datasets:
                # Each repetition starts with another kind, so that none always
                # follows the same one.
                order = kinds[rep % len(kinds):] + kinds[:rep % len(kinds)]
                for kind in order:
                    ds.fresh_copy(ds.renewed if kind == 'rerun' else ds.pristine)
                    got = RUNNERS[kind](ds)
                    results[ds.records][kind].append(got)
                    extra = ', %d bytes to the terminal' % got['bytes'] if 'bytes' in got else ''
                    print('run %d/%d  %7d records  %-8s %7.3f s  %6d KiB  %10d bytes to the '
                          'database%s' % (rep + 1, args.runs, ds.records, kind, got['seconds'],
                                          got['rss'], got['db_bytes'], extra), flush=True)
        if counted:
            print('generating %d records (seed %d) for the counters' % (counted.records,
                                                                     counted.seed), flush=True)
            counted.generate()
            counter_lines = counters(counted)
    except BenchFailure as failure:
        print('\nBENCHMARK FAILED: %s' % failure, file=sys.stderr)
        print('(the databases and outputs are left in %s)' % data_dir, file=sys.stderr)
        return 1
    if not args.keep:
        shutil.rmtree(data_dir, ignore_errors=True)
    report(datasets, results, args.runs)
    if counter_lines:
        print()
        print('\n'.join(counter_lines))
    return 0


if __name__ == '__main__':
    sys.exit(main())
