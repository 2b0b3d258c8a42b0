"""Ending the built program from outside, over a demo BBS of many records.

SIGKILL at seeded random moments: every record is either exactly as before or
exactly as a complete run leaves it, renewed in file order though read ahead
in blocks, but for at most one record where the pass was, whose key slots the
kernel had copied only up to a 4 KiB page boundary of the file when the kill
came; a run afterwards renews the database as a complete run does, and a
restore of the run's change list gives back the original bytes. Over a
database with nothing left to change, nothing is written.
SIGINT, SIGTERM and SIGHUP headless: status 128 + signal, a line naming the
signal, a clean screen dump.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
BIN_DIR = sys.argv[2]
# The Windows build runs under wine, on the same demo BBS by its Z: paths
# (wine's drive Z: is /); a SIGKILL then ends the Windows process at once,
# as TerminateProcess does.
WINDOWS = BINARY.endswith('.exe')
COMMAND = [shutil.which('wine') or 'wine', BINARY] if WINDOWS else [BINARY]

RECORD = fixture.RECORD
RECORDS = 10000
SEED = 1994
SLOTS = fixture.SLOTS
PAGE = 4096  # the kernel copies a write into the file's cache page by page
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Demo(fixture.DemoHome):
    """The demo BBS, with the bytes of its file database before any run and
    after a complete one."""

    def __init__(self):
        super().__init__(BIN_DIR, RECORDS, SEED, 'tamrix-kills-')
        if WINDOWS:
            config_path = os.path.join(self.root, 'WC', 'MAKEWILD.DAT')
            with open(config_path, 'rb') as f:
                config = bytearray(f.read())
            field = fixture.lp(dos(os.path.join(self.root, 'WC', 'FILEDB')) + '\\')
            config[95:95 + 32] = bytes(32)
            config[95:95 + len(field)] = field
            with open(config_path, 'wb') as f:
                f.write(config)
        started = time.monotonic()
        complete = subprocess.run(COMMAND, env=self.env(), stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=60)
        self.duration = time.monotonic() - started
        assert complete.returncode == 0, complete.stderr
        self.new = self.read()
        assert len(self.new) == len(self.old) == RECORDS * RECORD
        self.restore()

    def env(self):
        env = super().env()
        if WINDOWS:
            env = {k: v for k, v in env.items() if not k.startswith('TAMRIX_DRIVE_')}
            env.update(WCHOME=dos(os.path.join(self.root, 'WC')), WINEDEBUG='-all')
        return env

    def restore(self):
        self.put(self.old)

    def start(self, stdin=subprocess.DEVNULL, args=()):
        # Under wine, output to files: wine's helper processes inherit the
        # handles and would hold a pipe open after the run.
        if not WINDOWS:
            return subprocess.Popen(COMMAND + list(args), env=self.env(), stdin=stdin,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            return subprocess.Popen(COMMAND + list(args), env=self.env(), stdin=stdin,
                                    stdout=out, stderr=err)

    def run(self, *args):
        """A whole run with `args`, which must end with status 0."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(COMMAND + list(args), env=self.env(), stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=120)
            err.seek(0)
            assert done.returncode == 0, err.read()


def dos(path):
    """The path on wine's drive Z:, which is /."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def sleeping_in_wait(pid):
    """True when the process is asleep in the kernel, as it is while it
    waits for a key."""
    with open('/proc/%d/stat' % pid) as f:
        return f.read().rsplit(')', 1)[1].split()[0] == 'S'


class Kills(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demo = Demo()

    @classmethod
    def tearDownClass(cls):
        cls.demo.cleanup()

    def setUp(self):
        self.demo.restore()

    def check_records(self, data, part_written_allowed=False):
        """Every record old or new, renewed in order; with
        `part_written_allowed`, one record may lie between, where the pass
        was, written up to a page boundary (check_part_written). Returns how
        many records whose keys change were found renewed, how many not, and
        the number of the part-written record (None when there is none)."""
        old, new = self.demo.old, self.demo.new
        self.assertEqual(len(data), len(old), 'the file database changed its length')
        renewed = pending = 0
        part_written = None
        for n in range(RECORDS):
            at = slice(n * RECORD, (n + 1) * RECORD)
            record = data[at]
            if record == new[at] and record != old[at]:
                self.assertEqual(pending, 0, 'record %d renewed after an old one' % (n + 1))
                renewed += 1
            elif record == old[at]:
                pending += record != new[at]
            else:
                self.assertTrue(part_written_allowed,
                                'record %d is neither as before nor as renewed' % (n + 1))
                self.assertIsNone(part_written, 'records %s and %d are both part-written'
                                  % (part_written, n + 1))
                self.assertEqual(pending, 0, 'record %d part-written after an old one' % (n + 1))
                self.check_part_written(n, record)
                part_written = n + 1
                pending += 1
        return renewed, pending, part_written

    def check_part_written(self, n, record):
        """Record n + 1, which is neither old nor new, is what a write of its
        key slots cut at a 4 KiB boundary of the file leaves: the renewed
        bytes before the boundary, the original ones after it, nothing
        outside the slots changed."""
        start = n * RECORD
        old = self.demo.old[start:start + RECORD]
        new = self.demo.new[start:start + RECORD]
        self.assertEqual(record[:SLOTS.start], old[:SLOTS.start], n + 1)
        self.assertEqual(record[SLOTS.stop:], old[SLOTS.stop:], n + 1)
        splits = [b - start for b in range((start + SLOTS.start) // PAGE * PAGE + PAGE,
                                           start + SLOTS.stop, PAGE)]
        self.assertTrue(any(record[:b] == new[:b] and record[b:] == old[b:] for b in splits),
                        'record %d is part-written, but not cut at a page boundary of the '
                        'file inside its key slots' % (n + 1))

    def check_dump(self, stdout):
        self.assertFalse([b for b in stdout if b < 0x20 and b != 0x0A], 'control bytes')
        text = stdout.decode('utf-8')
        self.assertTrue(text.endswith('\n'))
        self.assertEqual(len(text.split('\n')), 26)

    def test_a_complete_run_changes_only_key_slots(self):
        old, new = self.demo.old, self.demo.new
        changed = 0
        for n in range(RECORDS):
            at = n * RECORD
            self.assertEqual(new[at:at + SLOTS.start], old[at:at + SLOTS.start], n + 1)
            self.assertEqual(new[at + SLOTS.stop:at + RECORD], old[at + SLOTS.stop:at + RECORD],
                             n + 1)
            changed += new[at:at + RECORD] != old[at:at + RECORD]
        self.assertGreater(changed, RECORDS // 2)

    def test_sigkill_at_random_moments(self):
        # Every other run keeps a change list, which the restore takes back.
        rng = random.Random(SEED)
        kills = 24
        midway = part_written = 0
        for i in range(kills):
            self.demo.restore()
            changes = os.path.join(self.demo.root, 'changes-%d.csv' % i)
            list_arg = dos(changes) if WINDOWS else changes
            args = ['--changes', list_arg] if i % 2 else []
            delay = rng.uniform(0.0, self.demo.duration)
            proc = self.demo.start(args=args)
            self.addCleanup(fixture.end, proc)
            time.sleep(delay)
            proc.kill()
            proc.communicate(timeout=30)
            killed = self.demo.read()
            with self.subTest(kill=i, delay=delay, changes=bool(args)):
                renewed, pending, torn = self.check_records(killed, part_written_allowed=True)
                midway += renewed > 0 and pending > 0
                part_written += torn is not None
                if args and os.path.exists(changes):
                    self.demo.run('--restore', list_arg)
                    self.assertEqual(self.demo.read(), self.demo.old,
                                     'the restore did not give back the original bytes')
                    self.demo.put(killed)
                self.demo.run()
                self.assertEqual(self.demo.read(), self.demo.new,
                                 'a run after the kill did not renew as a complete run does')
        print('%d kills, %d of them in the middle of the pass, %d left a part-written record'
              % (kills, midway, part_written), file=sys.stderr)

    def test_sigkill_of_a_run_with_nothing_left_to_change(self):
        # Over the database a complete run left, no record changes, so none
        # is written, wherever the run is killed.
        rng = random.Random(SEED + 2)
        for _ in range(6):
            with open(self.demo.database, 'r+b') as f:
                f.write(self.demo.new)
            proc = self.demo.start()
            self.addCleanup(fixture.end, proc)
            time.sleep(rng.uniform(0.0, self.demo.duration))
            proc.kill()
            proc.communicate(timeout=30)
            self.assertEqual(self.demo.read(), self.demo.new)

    def test_signals_at_random_moments(self):
        rng = random.Random(SEED + 1)
        for sig in SIGNALS:
            for _ in range(3):
                with self.subTest(signal=sig.name):
                    self.demo.restore()
                    proc = self.demo.start()
                    self.addCleanup(fixture.end, proc)
                    time.sleep(rng.uniform(0.0, self.demo.duration))
                    proc.send_signal(sig)
                    out, err = proc.communicate(timeout=30)
                    data = self.demo.read()
                    self.check_records(data)
                    if proc.returncode == 0:
                        continue  # the run had ended before the signal came
                    if proc.returncode == -sig:
                        # The signal's own action: it came before the handlers
                        # were in place, or after the report.
                        self.assertTrue(err == b'' and data == self.demo.old
                                        or b'ran to the end' in err, err)
                        continue
                    self.assertEqual(proc.returncode, 128 + sig, err)
                    self.assertIn(sig.name.encode(), err)
                    self.check_dump(out)

    def test_signal_while_waiting_for_a_key(self):
        # With keys from a pipe every record waits for its key: after 40
        # keys the run has renewed records 1-41 and waits after record 41.
        keys = 40
        for sig in SIGNALS:
            with self.subTest(signal=sig.name):
                self.demo.restore()
                proc = self.demo.start(stdin=subprocess.PIPE, args=['--keys-from-stdin'])
                self.addCleanup(fixture.end, proc)
                proc.stdin.write(b'x' * keys)
                proc.stdin.flush()
                deadline = time.monotonic() + 20
                asleep = 0
                while asleep < 5 and time.monotonic() < deadline:
                    asleep = asleep + 1 if sleeping_in_wait(proc.pid) else 0
                    time.sleep(0.02)
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 128 + sig, err)
                self.assertIn(sig.name.encode(), err)
                self.check_dump(out)
                data = self.demo.read()
                self.check_records(data)
                split = (keys + 1) * RECORD
                self.assertEqual(data[:split], self.demo.new[:split])
                self.assertEqual(data[split:], self.demo.old[split:])


if __name__ == '__main__':
    # Further arguments name the tests to run (under wine: the SIGKILL test).
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
