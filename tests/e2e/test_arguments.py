"""The command line as people type it: -h for --help, --changes=FILE and
--restore=FILE as the spaced forms, and every other spelling refused with
status 64 before any file is touched."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = os.path.abspath(sys.argv[1])
BIN_DIR = sys.argv[2]


class Arguments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demo = fixture.DemoHome(BIN_DIR, 200, 1994, 'tamrix-arguments-')
        cls.work = os.path.join(cls.demo.tmp.name, 'work')
        os.mkdir(cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.demo.cleanup()

    def setUp(self):
        self.demo.put(self.demo.old)
        for name in os.listdir(self.work):
            os.remove(os.path.join(self.work, name))

    def run_tamrix(self, *args):
        return subprocess.run([BINARY, *args], env=self.demo.env(), cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def list_bytes(self, name):
        with open(os.path.join(self.work, name), 'rb') as f:
            return f.read()

    def test_h_is_help(self):
        help_text = self.run_tamrix('--help')
        short = self.run_tamrix('-h')
        self.assertEqual((short.returncode, short.stderr), (0, b''))
        self.assertEqual(short.stdout, help_text.stdout)
        self.assertEqual(os.listdir(self.work), [])

    def test_equals_forms_renew_and_restore_as_the_spaced_ones(self):
        spaced = self.run_tamrix('--changes', 'a.csv')
        self.assertEqual(spaced.returncode, 0, spaced.stderr)
        renewed = self.demo.read()
        self.assertNotEqual(renewed, self.demo.old)
        self.demo.put(self.demo.old)
        joined = self.run_tamrix('--changes=b.csv')
        self.assertEqual(joined.returncode, 0, joined.stderr)
        self.assertEqual(joined.stderr, spaced.stderr)
        self.assertEqual(self.demo.read(), renewed)
        self.assertEqual(self.list_bytes('b.csv'), self.list_bytes('a.csv'))
        restore = self.run_tamrix('--dry-run', '--restore=b.csv')
        self.assertEqual(restore.returncode, 0, restore.stderr)
        self.assertEqual(self.demo.read(), renewed)
        restore = self.run_tamrix('--restore=b.csv')
        self.assertEqual(restore.returncode, 0, restore.stderr)
        self.assertIn(b'restored', restore.stderr)
        self.assertEqual(self.demo.read(), self.demo.old)

    def test_other_spellings_are_usage_errors(self):
        cases = [
            (['--dry-run=yes'], '--dry-run takes no value'),
            (['--keys-from-stdin=1'], '--keys-from-stdin takes no value'),
            (['--help='], '--help takes no value'),
            (['--version=2'], '--version takes no value'),
            (['--changes='], '--changes needs a file name'),
            (['--restore='], '--restore needs a file name'),
            (['--changes', ''], '--changes needs a file name'),
            (['--changes=-x.csv'], "--changes needs a file name, not '-x.csv'"),
            (['--restore=--dry-run'], "--restore needs a file name, not '--dry-run'"),
            (['--changes=a.csv', '--changes', 'b.csv'], '--changes is given twice'),
            (['--restore', 'a.csv', '--restore=b.csv'], '--restore is given twice'),
            (['--restore=a.csv', '--changes=b.csv'], '--restore does not go with --changes'),
            (['-h', '--help'], '--help is given twice'),
            (['--dry'], "unknown argument '--dry'"),
            (['--changes-to=a.csv'], "unknown argument '--changes-to=a.csv'"),
            (['--'], "unknown argument '--'"),
            (['-H'], "unknown argument '-H'"),
            (['/?'], "unknown argument '/?'"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                result = self.run_tamrix(*args)
                self.assertEqual(result.returncode, 64, result.stderr)
                self.assertEqual(result.stdout, b'')
                self.assertEqual(result.stderr.decode().splitlines(),
                                 ['tamrix: ' + line + line_end(line),
                                  "Try 'tamrix --help' for more information."])
                self.assertEqual(os.listdir(self.work), [])
                self.assertEqual(self.demo.read(), self.demo.old)


def line_end(line):
    """The rest of the line that refuses a name beginning with '-'."""
    if ", not '" not in line:
        return ''
    name = line.split(", not '")[1].rstrip("'")
    return '; write ./%s for such a file' % name


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
