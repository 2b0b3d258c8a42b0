"""The change list and the restore on a demo BBS, with the built program, in
what needs the real files and processes: a list that exists is never
overwritten; --restore of the list of a run killed at any moment gives back
the original bytes; a damaged list of a whole database restores every row
or nothing; a list of any size is read in bounded memory; the options and
the list's path on the command line. What a list holds and how a restore
takes it is tested on the in-memory BBS (tests/run).
"""

import os
import random
import resource
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
BIN_DIR = sys.argv[2]

RECORDS = 3000
SEED = 1994
HEADER = ['record', 'name', 'description', 'old_keys', 'new_keys', 'old_slots', 'new_slots']


class Demo(fixture.DemoHome):
    """The demo BBS, and a working directory of its own for the lists."""

    def __init__(self):
        super().__init__(BIN_DIR, RECORDS, SEED, 'tamrix-changes-')
        self.work = os.path.join(self.tmp.name, 'work')
        os.mkdir(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def clear(self):
        """The database as before, and no list left in the working directory."""
        self.put(self.old)
        for name in os.listdir(self.work):
            os.remove(self.path(name))

    def run(self, *args, preexec_fn=None):
        return subprocess.run([BINARY, *args], env=self.env(), cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                              preexec_fn=preexec_fn)

    def start(self, *args):
        return subprocess.Popen([BINARY, *args], env=self.env(), cwd=self.work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)


class Changes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demo = Demo()

    @classmethod
    def tearDownClass(cls):
        cls.demo.cleanup()

    def setUp(self):
        self.demo.clear()

    def renew(self, name='done.csv', *args):
        result = self.demo.run('--changes', name, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.demo.path(name), 'rb') as f:
            return f.read()

    def test_a_list_that_exists_is_never_overwritten(self):
        for existing in (b'', b'the only way back\r\n'):
            with self.subTest(existing=existing):
                with open(self.demo.path('done.csv'), 'wb') as f:
                    f.write(existing)
                result = self.demo.run('--changes', 'done.csv')
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b'')  # no screen
                self.assertEqual(result.stderr.decode(),
                                 'tamrix: change list: cannot create done.csv: File exists\n')
                with open(self.demo.path('done.csv'), 'rb') as f:
                    self.assertEqual(f.read(), existing)
                self.assertEqual(self.demo.read(), self.demo.old)

    def test_damaged_lists_restore_all_or_nothing(self):
        """The lists that once restored less than they said, beside the
        sound ones: each either restores every row or names its fault and
        writes nothing."""
        data = self.renew()
        renewed = self.demo.read()
        lines = data.split(b'\r\n')
        self.assertEqual(lines[-1], b'')
        lines = lines[:-1]
        # The rows without a double quote, and one of them near the end
        # (as row 760 of 859) that gets a stray one.
        plain = [lines[0]] + [line for line in lines[1:] if b'"' not in line]
        stray = len(plain) * 88 // 100
        self.assertGreater(len(plain), 100)
        crlf = b'\r\n'.join(lines) + b'\r\n'
        count = len(lines) - 1
        restored = 'tamrix: restored %d of %d records; 0 skipped, changed since' % (count, count)
        cases = {
            'CR alone': (crlf.replace(b'\r\n', b'\r'), None),
            'LF alone': (crlf.replace(b'\r\n', b'\n'), None),
            'empty lines between rows and after': (
                crlf.replace(b'\r\n', b'\r\n\r\n', 5) + b'\r\n', None),
            'no line end after the last row': (crlf[:-2], None),
            'a stray double quote': (
                b'\r\n'.join(plain[:stray] + [plain[stray].replace(b',', b',"', 1)] +
                              plain[stray + 1:]) + b'\r\n',
                'line %d: field 2: its double quotes are not closed' % (stray + 1)),
            'a bad last row without its line end': (
                crlf[:-2] + b'\r\nx' + lines[-1][1:],
                'line %d: record is not a record number' % (len(lines) + 1)),
        }
        for name, (text, cause) in cases.items():
            with self.subTest(name):
                self.demo.put(renewed)
                with open(self.demo.path('list.csv'), 'wb') as f:
                    f.write(text)
                result = self.demo.run('--restore', 'list.csv')
                err = result.stderr.decode()
                if cause is None:
                    self.assertEqual(result.returncode, 0, err)
                    self.assertEqual(err, restored + '\n')
                    self.assertEqual(self.demo.read(), self.demo.old)
                else:
                    self.assertEqual(result.returncode, 1, err)
                    self.assertIn('tamrix: list.csv ' + cause, err)
                    self.assertEqual(err.splitlines()[-1],
                                     'tamrix: list.csv: 1 malformed row; nothing was restored')
                    self.assertEqual(self.demo.read(), renewed)

    def test_memory_stays_bounded_whatever_the_list_holds(self):
        """2 MB of blank lines, and 2 MB of malformed rows, restored under
        an address-space limit of 200 MB: the one reads as an empty list,
        the other names 20 rows and counts the rest."""
        limit = 200 * 1024 * 1024

        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        header = ','.join(HEADER).encode() + b'\r\n'
        cases = {
            'blank lines': (b'\r\n' * (1024 * 1024), 0, 2),
            'malformed rows': (header + b'x\r\n' * (700 * 1024), 1, 21),
        }
        for name, (text, status, lines) in cases.items():
            with self.subTest(name):
                with open(self.demo.path('big.csv'), 'wb') as f:
                    f.write(text)
                result = self.demo.run('--restore', 'big.csv', preexec_fn=limited)
                err = result.stderr.decode()
                self.assertEqual(result.returncode, status, err[:2000])
                self.assertEqual(len(err.splitlines()), lines, err[:2000])
                if status == 0:
                    self.assertEqual(err, 'tamrix: restored 0 of 0 records; 0 skipped, '
                                          'changed since\n'
                                          'tamrix: notice: big.csv holds no rows; there was '
                                          'nothing to restore\n')
                else:
                    self.assertEqual(err.splitlines()[-1],
                                     'tamrix: big.csv: %d malformed rows, the first 20 named; '
                                     'nothing was restored' % (700 * 1024))
                self.assertEqual(self.demo.read(), self.demo.old)

    def test_the_list_is_no_more_open_than_the_database(self):
        # Root is refused nothing whatever the modes: the bits are checked.
        before = os.stat(self.demo.database).st_mode & 0o7777
        try:
            for database, mask, expected in ((0o600, 0o022, 0o600), (0o664, 0o002, 0o664),
                                              (0o644, 0o077, 0o600), (0o640, 0o022, 0o640)):
                with self.subTest(database=oct(database), umask=oct(mask)):
                    self.demo.clear()
                    os.chmod(self.demo.database, database)
                    result = self.demo.run('--changes', 'done.csv',
                                           preexec_fn=lambda mask=mask: os.umask(mask))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    mode = os.stat(self.demo.path('done.csv')).st_mode & 0o7777
                    self.assertEqual(oct(mode), oct(expected))
        finally:
            os.chmod(self.demo.database, before)

    def test_a_list_named_as_a_bbs_file_in_another_case_is_refused(self):
        filedb = os.path.dirname(self.demo.database)
        home = os.path.dirname(filedb)
        for cwd, name, subject in ((filedb, 'allfiles.dat', 'ALLFILES.DAT'),
                                   (home, './BadKeys.lst', 'BADKEYS.LST')):
            with self.subTest(name=name):
                before = sorted(os.listdir(cwd))
                result = subprocess.run([BINARY, '--changes', name], env=self.demo.env(),
                                        cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 'tamrix: %s: the change list %s has its name; nothing was '
                                 'changed\n' % (subject, name))
                self.assertEqual(sorted(os.listdir(cwd)), before)
                self.assertEqual(self.demo.read(), self.demo.old)

    def test_usage_errors(self):
        for args in (['--restore', 'a.csv', '--changes', 'b.csv'],
                     ['--keys-from-stdin', '--restore', 'a.csv'],
                     ['--changes'], ['--restore', 'a', '--restore', 'b']):
            with self.subTest(args=args):
                result = self.demo.run(*args)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertEqual(os.listdir(self.demo.work), [])

    def test_an_option_is_never_taken_for_a_file_name(self):
        # A dry run asked for must not become a real run with a list named
        # --dry-run.
        for args in (['--changes', '--dry-run'], ['--restore', '--dry-run'],
                     ['--dry-run', '--changes', '-'], ['--restore', '-plan.csv']):
            with self.subTest(args=args):
                result = self.demo.run(*args)
                self.assertEqual(result.returncode, 64, result.stderr)
                name = args[args.index('--changes' if '--changes' in args else '--restore') + 1]
                self.assertIn(('write ./%s for such a file' % name).encode(), result.stderr)
                self.assertEqual(result.stdout, b'')
                self.assertEqual(os.listdir(self.demo.work), [])
                self.assertEqual(self.demo.read(), self.demo.old)

    def test_sigkill_at_random_moments_then_restore(self):
        started = time.monotonic()
        self.renew()
        duration = time.monotonic() - started
        rng = random.Random(SEED)
        kills = 12
        midway = 0
        for _ in range(kills):
            self.demo.clear()
            proc = self.demo.start('--changes', 'done.csv')
            time.sleep(rng.uniform(0.0, duration))
            proc.kill()
            proc.wait(timeout=30)
            killed = self.demo.read()
            midway += killed != self.demo.old
            if not os.path.exists(self.demo.path('done.csv')):
                # Killed before the list was made: nothing was written.
                self.assertEqual(killed, self.demo.old)
                continue
            result = self.demo.run('--restore', 'done.csv')
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.demo.read(), self.demo.old)
        print('%d kills, %d of them after a record was written' % (kills, midway),
              file=sys.stderr)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
