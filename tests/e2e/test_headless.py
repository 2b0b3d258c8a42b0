"""End-to-end runs of the built program with standard output not a terminal."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

RECORD = fixture.RECORD
SLOTS = fixture.SLOTS

BINARY = sys.argv[1]
BIN_DIR = sys.argv[2]


def rows(stdout):
    text = stdout.decode('utf-8')
    assert text.endswith('\n')
    return text.split('\n')[:-1]


class Headless(unittest.TestCase):
    def home(self, *args, **kwargs):
        home = fixture.Home(*args, **kwargs)
        self.addCleanup(home.cleanup)
        return home

    def test_dump_is_25_lines_of_text(self):
        home = self.home([fixture.record('Hello, world - (rev. 2.1)', name='HELLO.ZIP',
                                         uploader='ANNA LEE', keys=('OLD',))])
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = rows(result.stdout)
        self.assertEqual(len(lines), 25)
        self.assertFalse(any(b < 0x20 and b != 0x0A for b in result.stdout))
        self.assertEqual(lines[0], ' ┌' + '─' * 76 + '┐')
        self.assertEqual(lines[6], "     File Number 1, named 'HELLO.ZIP' from Anna Lee")
        self.assertEqual(lines[8], '     Desc; Hello, world - (rev. 2.1)')
        self.assertEqual(lines[10], '     Old Keys; OLD')
        self.assertEqual(lines[12], '     HELLO, WORLD, REV, 21')
        self.assertEqual(lines[14], '     New Keys; HELLO WORLD REV')
        self.assertEqual(lines[17], '             Updated the Search Keys of 1 files')
        self.assertEqual(result.stderr, b'tamrix: 1 record, 1 in use, 1 changed, '
                         b'0 kept; ran to the end\n')

    def test_control_bytes_in_a_description_become_glyphs(self):
        home = self.home([fixture.record('\x1b[2J\x1b[31mRED\x07\x1b]0;x\x07')])
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(any(b < 0x20 and b != 0x0A for b in result.stdout))
        self.assertIn('     Desc; ←[2J←[31mRED', result.stdout.decode('utf-8'))

    def test_keys_from_a_file(self):
        home = self.home([fixture.record('Word%d here' % i) for i in range(1, 11)])
        with tempfile.TemporaryFile() as keys:
            keys.write(b'ab\x1bOP ')  # a, b, F1, then Space after record 4
            keys.seek(0)
            result = fixture.run(BINARY, home.env(), ['--keys-from-stdin'], stdin=keys)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = rows(result.stdout)
        self.assertEqual(lines[17], '             Updated the Search Keys of 4 files')
        self.assertIn(' 40% Done', lines[3])
        data = home.read('ALLFILES.DAT')
        self.assertEqual(data[4 * RECORD:], b''.join(
            fixture.record('Word%d here' % i) for i in range(5, 11)))

    def test_stdin_is_not_read_without_the_option(self):
        home = self.home([fixture.record('Word%d here' % i) for i in range(1, 4)])
        r = subprocess.run([BINARY], env=home.env(), input=b'    ', capture_output=True,
                           timeout=30)
        self.assertIn('Updated the Search Keys of 3 files', r.stdout.decode('utf-8'))

    def test_neither_variable_set(self):
        env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
        result = fixture.run(BINARY, env)
        self.assertEqual(result.returncode, 1)
        lines = rows(result.stdout)
        self.assertEqual(len(lines), 25)
        self.assertEqual(lines[4],
                         ' ' * 12 + " ERROR: Environment 'WCHOME' and/or 'HOMEPATH' not Set")
        self.assertEqual([l for i, l in enumerate(lines) if i != 4], [''] * 24)
        self.assertIn(b'WCHOME', result.stderr)

    def test_missing_reject_list_names_the_cause(self):
        home = self.home([fixture.record('x y')], rejects=None)
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 1)
        self.assertIn(' ERROR: Reading MAKEWILD.DAT ', rows(result.stdout)[4])
        self.assertIn(b'BADKEYS.LST: cannot open ', result.stderr)
        self.assertIn(b'No such file or directory', result.stderr)

    def test_missing_configuration_names_the_home_variable(self):
        # As a sysop meets it: a home directory that is not there, or one
        # without MAKEWILD.DAT; the name is spelled in upper case, the path
        # with the host's separators.
        home = self.home([])
        os.remove(os.path.join(home.dir, 'MAKEWILD.DAT'))
        env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
        gone = os.path.join(home.dir, 'gone')
        cases = [({'WCHOME': gone}, gone + '/MAKEWILD.DAT', 'WCHOME=' + gone),
                 ({'WCHOME': home.dir}, home.dir + '/MAKEWILD.DAT', 'WCHOME=' + home.dir),
                 ({'HOMEPATH': home.dir}, home.dir + '/MAKEWILD.DAT',
                  'HOMEPATH=%s, as WCHOME is not set' % home.dir)]
        for values, path, note in cases:
            with self.subTest(values=values):
                result = fixture.run(BINARY, dict(env, **values))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 'tamrix: MAKEWILD.DAT: cannot open %s: No such file or '
                                 'directory; the home directory is %s\n' % (path, note))

    def test_twin_names_are_named_with_host_separators(self):
        home = self.home([fixture.record('x y')])
        home.write('badkeys.lst', b'')
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 1)
        line = result.stderr.decode()
        self.assertIn('tamrix: BADKEYS.LST: cannot open %s/BADKEYS.LST: ' % home.dir, line)
        self.assertIn('differ only in case', line)
        self.assertNotIn('\\', line)

    def test_missing_configuration_is_not_created(self):
        home = self.home([])
        os.remove(os.path.join(home.dir, 'MAKEWILD.DAT'))
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 1)
        self.assertEqual(sorted(os.listdir(home.dir)), ['ALLFILES.DAT', 'BADKEYS.LST'])

    def test_refused_version(self):
        home = self.home([fixture.record('x y')], cfg=fixture.config(version='4.00'))
        before = home.read('ALLFILES.DAT')
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 2)
        self.assertEqual(rows(result.stdout)[6],
                         '            ** Tamrix Only Runs on WildCat Version 3.90 So Far! **')
        self.assertEqual(home.read('ALLFILES.DAT'), before)
        self.assertEqual(result.stderr, b'tamrix: refused: BBS version "4.00"; '
                         b'only versions beginning 3.9 work\n')

    def test_arguments(self):
        env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
        version = fixture.run(BINARY, env, ['--version'])
        self.assertEqual((version.returncode, version.stdout), (0, b'Tamrix 1.0\n'))
        usage = fixture.run(BINARY, env, ['--help'])
        self.assertEqual(usage.returncode, 0)
        self.assertIn(b'WCHOME', usage.stdout)
        self.assertIn(b'TAMRIX_DRIVE_C', usage.stdout)
        for bad in (['/Q'], ['--keys-from-stdin', 'x'], ['--dry-run', '--bogus']):
            result = fixture.run(BINARY, env, bad)
            self.assertEqual(result.returncode, 64, bad)
            self.assertEqual(result.stdout, b'')
            self.assertIn(b'--help', result.stderr)
        # Every option at most once, whatever it is.
        for twice in (['--dry-run', '--dry-run'], ['--keys-from-stdin', '--keys-from-stdin'],
                      ['--help', '--help'], ['--version', '--dry-run', '--version'],
                      ['--changes', 'a.csv', '--changes', 'b.csv'],
                      ['--restore', 'a.csv', '--dry-run', '--restore', 'a.csv']):
            with self.subTest(twice=twice):
                result = fixture.run(BINARY, env, twice)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertEqual(result.stdout, b'')
                option = [a for a in twice if twice.count(a) == 2][0]
                self.assertEqual(result.stderr.decode().splitlines()[0],
                                 'tamrix: %s is given twice' % option)
        # The usage lines fit in 80 columns with an argument of 12 characters.
        result = fixture.run(BINARY, env, ['--abcdefghij'])
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 2)
        self.assertTrue(all(len(line) <= 80 for line in lines), lines)

    def test_dry_run_and_report(self):
        records = [fixture.record('Fresh words'), fixture.record('x', status=1),
                   fixture.record('Game fun', keys=('GAME', 'FUN'))]
        home = self.home(records)
        before = home.read('ALLFILES.DAT')
        dry = fixture.run(BINARY, home.env(), ['--dry-run'])
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertEqual(home.read('ALLFILES.DAT'), before)
        lines = rows(dry.stdout)
        self.assertEqual(lines[17], '             Would update the Search Keys of 2 files')
        self.assertEqual(lines[19], '')
        report = 'tamrix: 3 records, 2 in use, 1 changed, 1 kept; ran to the end\n'
        self.assertEqual(dry.stderr.decode(), report + 'tamrix: notice: dry run: nothing was '
                         'written; the counts are what a run would do\n')
        real = fixture.run(BINARY, home.env())
        self.assertEqual(real.stderr.decode(), report)
        self.assertEqual(rows(real.stdout)[:17], lines[:17])
        self.assertNotEqual(home.read('ALLFILES.DAT'), before)

    def test_demo_bbs_never_takes_an_option_for_its_root(self):
        # --help and -h: the usage on standard output, status 0; any other
        # argument that begins with '-': the usage on standard error, 64.
        # No directory is made either way.
        cases = [(['--help'], 0), (['-h'], 0), (['-x'], 64), (['root', '-5'], 64),
                 (['--help', '3'], 64), ([], 64)]
        for args, status in cases:
            with self.subTest(args=args), \
                    tempfile.TemporaryDirectory(prefix='tamrix-demo-') as cwd:
                run = subprocess.run([os.path.join(os.path.abspath(BIN_DIR), 'make_demo_bbs'),
                                      *args], cwd=cwd, capture_output=True, timeout=30)
                self.assertEqual(run.returncode, status, run.stderr)
                usage = run.stdout if status == 0 else run.stderr
                self.assertTrue(usage.startswith(b'Usage: make_demo_bbs ROOT'), usage)
                self.assertEqual(os.listdir(cwd), [])

    def test_demo_bbs_changes_only_key_slots_of_records_in_use(self):
        with tempfile.TemporaryDirectory(prefix='tamrix-demo-') as root:
            subprocess.run([os.path.join(BIN_DIR, 'make_demo_bbs'), root, '500', '7'],
                           check=True)
            path = os.path.join(root, 'WC', 'FILEDB', 'ALLFILES.DAT')
            with open(path, 'rb') as f:
                before = f.read()
            env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
            env.update(WCHOME='C:\\WC', TAMRIX_DRIVE_C=root)
            result = fixture.run(BINARY, env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn('Updated the Search Keys of', rows(result.stdout)[17])
            with open(path, 'rb') as f:
                after = f.read()
            self.assertEqual(len(after), len(before))
            changed = 0
            for n in range(len(before) // RECORD):
                old, new = before[n * RECORD:(n + 1) * RECORD], after[n * RECORD:(n + 1) * RECORD]
                if old[0] != 0:
                    self.assertEqual(new, old, 'record %d not in use' % (n + 1))
                    continue
                self.assertEqual(new[:SLOTS.start], old[:SLOTS.start], 'record %d' % (n + 1))
                self.assertEqual(new[SLOTS.stop:], old[SLOTS.stop:], 'record %d' % (n + 1))
                changed += new != old
            self.assertGreater(changed, 100)

    def test_a_run_with_nothing_left_to_change_writes_nothing(self):
        with tempfile.TemporaryDirectory(prefix='tamrix-rerun-') as root:
            subprocess.run([os.path.join(BIN_DIR, 'make_demo_bbs'), root, '1000', '11'],
                           check=True)
            path = os.path.join(root, 'WC', 'FILEDB', 'ALLFILES.DAT')
            env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
            env.update(WCHOME='C:\\WC', TAMRIX_DRIVE_C=root)
            first = fixture.run(BINARY, env)
            self.assertEqual(first.returncode, 0, first.stderr)
            self.assertNotIn(b' 0 changed', first.stderr)
            with open(path, 'rb') as f:
                renewed = f.read()
            # A modification time long past, so that any write would show.
            os.utime(path, ns=(1_000_000_000_000_000_000, 1_000_000_000_000_000_000))
            again = fixture.run(BINARY, env)
            self.assertEqual(again.returncode, 0, again.stderr)
            report = again.stderr.decode()
            self.assertRegex(report, r'^tamrix: 1000 records, (\d+) in use, 0 changed, \1 kept; '
                                     r'ran to the end\n$')
            self.assertEqual(os.stat(path).st_mtime_ns, 1_000_000_000_000_000_000)
            with open(path, 'rb') as f:
                self.assertEqual(f.read(), renewed)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
