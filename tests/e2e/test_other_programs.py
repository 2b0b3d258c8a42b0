"""Other programs at work on the same database, with the built program.

A second Tamrix run on a database that a first run holds fails at once,
writes nothing and removes its change list; another program's whole-file
lock is named as that program's, with its process; another program that
cuts the file short in mid-pass never sees it grow back with records of
zero bytes.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
BIN_DIR = sys.argv[2]

RECORD = fixture.RECORD
IN_USE = 'tamrix: ALLFILES.DAT is in use by another Tamrix run'


class Demo(fixture.DemoHome):
    def __init__(self, records):
        super().__init__(BIN_DIR, records, 1994, 'tamrix-others-')
        self.work = os.path.join(self.tmp.name, 'work')
        os.mkdir(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def run(self, *args):
        return subprocess.run([BINARY, *args], env=self.env(), cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def start(self, *args, stdin=subprocess.DEVNULL):
        return subprocess.Popen([BINARY, *args], env=self.env(), cwd=self.work, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class OneRunAtATime(unittest.TestCase):
    def test_a_second_run_fails_at_once_while_the_first_holds_the_database(self):
        demo = Demo(300)
        self.addCleanup(demo.cleanup)
        # The first run pauses after record 1 (P), its pass begun and the
        # database locked, until its input ends.
        first = demo.start('--keys-from-stdin', '--changes', 'first.csv', stdin=subprocess.PIPE)
        self.addCleanup(fixture.end, first)
        first.stdin.write(b'P')
        first.stdin.flush()
        fixture.wait_until(lambda: os.path.exists(demo.path('first.csv'))
                           and os.path.getsize(demo.path('first.csv')) > 0, 'the first pass')
        held = demo.read()
        for args in (['--changes', 'second.csv'], ['--dry-run', '--changes', 'second.csv'],
                     ['--restore', 'first.csv'], []):
            with self.subTest(args=args):
                second = demo.run(*args)
                self.assertEqual(second.returncode, 1, second.stderr)
                self.assertIn(IN_USE, second.stderr.decode().splitlines())
                self.assertFalse(os.path.exists(demo.path('second.csv')))
                self.assertEqual(demo.read(), held)
        first.stdin.close()
        errors = first.stderr.read()
        first.wait(timeout=60)
        self.assertEqual(first.returncode, 0, errors)
        self.assertIn('ran to the end', errors.decode())
        # Once it has ended, the next run goes.
        self.assertEqual(demo.run('--dry-run').returncode, 0)


class AnotherProgramsLock(unittest.TestCase):
    def test_a_whole_file_lock_of_another_program_is_named_with_its_process(self):
        home = fixture.Home([fixture.record('Disk cache utility', name='CACHE.ZIP')])
        self.addCleanup(home.cleanup)
        before = home.read('ALLFILES.DAT')
        # A shared lock of the whole file (length 0), as a BBS tool takes one.
        holder = subprocess.Popen(
            [sys.executable, '-c',
             'import fcntl, sys\n'
             'f = open(sys.argv[1], "r+b")\n'
             'fcntl.lockf(f, fcntl.LOCK_SH)\n'
             'print("held", flush=True)\n'
             'sys.stdin.read()\n', home.database],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, timeout=20)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b'held\n')
        line = 'tamrix: ALLFILES.DAT is locked by another program (process %d)' % holder.pid
        for args in ([], ['--changes', os.path.join(home.dir, 'done.csv')]):
            with self.subTest(args=args):
                result = fixture.run(BINARY, home.env(), args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(line, result.stderr.decode().splitlines())
                self.assertEqual(home.read('ALLFILES.DAT'), before)
                self.assertFalse(os.path.exists(os.path.join(home.dir, 'done.csv')))
        # A dry run's shared lock goes beside it.
        dry = fixture.run(BINARY, home.env(), ['--dry-run'])
        self.assertEqual(dry.returncode, 0, dry.stderr)


class ShortenedInMidPass(unittest.TestCase):
    def test_a_file_cut_short_in_mid_pass_never_grows_back(self):
        demo = Demo(100000)
        self.addCleanup(demo.cleanup)
        cut_runs = window = 0
        for attempt in range(8):
            demo.put(demo.old)
            os.truncate(demo.database, len(demo.old))
            run = demo.start()
            self.addCleanup(fixture.end, run)  # also if it stays stopped
            time.sleep(0.01 + 0.005 * attempt)
            run.send_signal(signal.SIGSTOP)
            if run.poll() is not None:
                continue  # it had ended: try again sooner
            size = os.path.getsize(demo.database)
            cut = (size // 3 // RECORD) * RECORD + 100  # ends inside a record
            os.truncate(demo.database, cut)
            run.send_signal(signal.SIGCONT)
            _, errors = run.communicate(timeout=60)
            after = demo.read()
            if len(after) != cut:
                # The one window the length check leaves: the stop came
                # between the check and the write, so the slots of that one
                # record went out past the new end, and nothing else.
                self.assertGreater(len(after), cut, errors)
                self.assertEqual(len(after) % RECORD, fixture.SLOTS.stop, errors)
                slots = fixture.SLOTS.stop - fixture.SLOTS.start
                self.assertEqual(after[cut:-slots], bytes(len(after) - cut - slots), errors)
                window += 1
                after = after[:cut]
            for n in range(len(after) // RECORD):
                self.assertNotEqual(after[n * RECORD:(n + 1) * RECORD], bytes(RECORD), n + 1)
            if run.returncode == 1:
                cut_runs += 1
                self.assertIn('the file is shorter than when the run began', errors.decode())
                self.assertIn('; failed at ', errors.decode())
            else:
                self.assertEqual(run.returncode, 0, errors)  # it was past the cut already
        self.assertGreater(cut_runs, 0)
        print('%d of 8 runs cut in mid-pass, %d of them stopped between the check and the write'
              % (cut_runs, window), file=sys.stderr)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]])
