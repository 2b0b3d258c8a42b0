"""The change list and the restore on a demo BBS, with the built program.

A run with --changes lists exactly the records whose bytes it changed, its
slot columns are those bytes; --restore of that list gives back the file
byte for byte, leaves a record changed since alone, and after a run killed
at any moment gives back the original; a dry run lists the same rows and
changes nothing; a list that exists is never overwritten; a malformed list
changes nothing.
"""

import csv
import io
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

RECORD = fixture.RECORD
RECORDS = 3000
SEED = 1994
SLOTS = fixture.SLOTS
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

    def tree(self):
        """Every file of the BBS, by path, with its bytes."""
        files = {}
        for top, _, names in os.walk(self.root):
            for name in names:
                with open(os.path.join(top, name), 'rb') as f:
                    files[os.path.join(top, name)] = f.read()
        return files


def rows_of(data):
    """The rows of a change list's bytes, after checking its form: UTF-8
    without a byte-order mark, CR LF line ends, the header."""
    assert not data.startswith(b'\xef\xbb\xbf'), 'a byte-order mark'
    text = data.decode('utf-8')
    assert text.count('\n') == text.count('\r\n'), 'a line end other than CR LF'
    rows = list(csv.reader(io.StringIO(text, newline=''), strict=True))
    assert rows[0] == HEADER, rows[0]
    return rows[1:]


def record(data, n):
    return data[(n - 1) * RECORD:n * RECORD]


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

    def test_rows_are_the_records_whose_bytes_changed(self):
        rows = rows_of(self.renew())
        new = self.demo.read()
        old = self.demo.old
        changed = [n for n in range(1, RECORDS + 1) if record(old, n) != record(new, n)]
        self.assertGreater(len(changed), RECORDS // 2)
        self.assertEqual([int(row[0]) for row in rows], changed)
        for row in rows:
            n = int(row[0])
            self.assertEqual(len(row), 7, n)
            self.assertEqual(bytes.fromhex(row[5]), record(old, n)[SLOTS], n)
            self.assertEqual(bytes.fromhex(row[6]), record(new, n)[SLOTS], n)
            self.assertEqual(row[5], row[5].lower())
            # The file name, byte for byte as code page 437 text.
            name = record(old, n)[9:9 + record(old, n)[8]]
            self.assertEqual(row[1], name.decode('cp437'), n)

    def test_restore_gives_back_the_original_file(self):
        self.renew()
        self.assertNotEqual(self.demo.read(), self.demo.old)
        result = self.demo.run('--restore', 'done.csv')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b'')
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r'^tamrix: restored (\d+) of \1 records; 0 skipped, '
                                   r'changed since$')
        self.assertLessEqual(len(lines[0]), 80)
        self.assertEqual(self.demo.read(), self.demo.old)

    def test_a_record_changed_since_is_skipped_and_keeps_its_later_keys(self):
        rows = rows_of(self.renew())
        n = int(rows[10][0])
        data = bytearray(self.demo.read())
        at = (n - 1) * RECORD + SLOTS.start
        data[at:at + 11] = b'\x05LATER     '
        later = bytes(data)
        self.demo.put(later)
        result = self.demo.run('--restore', 'done.csv')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b'; 1 skipped, changed since', result.stderr)
        after = self.demo.read()
        self.assertEqual(record(after, n), record(later, n))
        for m in range(1, RECORDS + 1):
            if m != n:
                self.assertEqual(record(after, m), record(self.demo.old, m), m)

    def test_a_dry_run_lists_the_same_rows_and_changes_nothing(self):
        before = self.demo.tree()
        planned = self.renew('plan.csv', '--dry-run')
        self.assertEqual(self.demo.tree(), before)
        done = self.renew('done.csv')
        self.assertEqual(planned, done)
        # A dry restore counts and writes nothing.
        renewed = self.demo.tree()
        result = self.demo.run('--dry-run', '--restore', 'done.csv')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b'dry run: nothing written', result.stderr)
        for line in result.stderr.decode().splitlines():
            self.assertLessEqual(len(line), 80, line)
        self.assertEqual(self.demo.tree(), renewed)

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

    def test_a_run_ending_before_its_pass_removes_the_list(self):
        env_home = self.demo.env()
        env_home['WCHOME'] = 'C:\\NOWHERE'
        result = subprocess.run([BINARY, '--changes', 'done.csv'], env=env_home,
                                cwd=self.demo.work, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.demo.path('done.csv')))

    def test_malformed_lists_change_nothing(self):
        rows = rows_of(self.renew())
        self.demo.put(self.demo.old)

        def line(fields):
            out = io.StringIO()
            csv.writer(out, lineterminator='').writerow(fields)
            return out.getvalue()

        lines = [line(HEADER)] + [line(row) for row in rows[:3]]
        good = rows[1]
        bad = {
            'header': ('record,name', 1, 'the header is not'),
            'hex length': (line(good[:6] + [good[6][:-1]]), 3,
                           'new_slots: 131 characters, not 132 hexadecimal digits'),
            'hex digit': (line(good[:5] + ['z' + good[5][1:]] + good[6:]), 3,
                          'old_slots: a character that is not a hexadecimal digit'),
            'record number': (line([str(RECORDS + 1)] + good[1:]), 3,
                              'record %d is beyond the last record of ALLFILES.DAT, %d'
                              % (RECORDS + 1, RECORDS)),
            'quoting': (good[0] + '"x,' + line(good[1:]), 3,
                        'field 1: a double quote in a field that does not begin with one'),
            'column count': (line(good[:6]), 3, '6 fields, not 7'),
        }
        for name, (text, at, cause) in bad.items():
            with self.subTest(name):
                edited = list(lines)
                edited[at - 1] = text
                with open(self.demo.path('bad.csv'), 'wb') as f:
                    f.write(('\r\n'.join(edited) + '\r\n').encode())
                result = self.demo.run('--restore', 'bad.csv')
                self.assertEqual(result.returncode, 1, result.stderr)
                err = result.stderr.decode()
                self.assertIn('tamrix: bad.csv line %d: %s' % (at, cause), err)
                self.assertEqual(err.splitlines()[-1],
                                 'tamrix: bad.csv: 1 malformed row; nothing was restored')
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
