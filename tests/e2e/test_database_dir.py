"""End-to-end: where the file database is found, and what MAKEWILD.DAT and
BADKEYS.LST that are not as the BBS writes them give."""

import os
import random
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]


class DatabaseDir(unittest.TestCase):
    def tree(self):
        tmp = tempfile.TemporaryDirectory(prefix='tamrix-e2e-')
        self.addCleanup(tmp.cleanup)
        return tmp.name

    def test_table_of_homes(self):
        # (case, WCHOME, database directory in MAKEWILD.DAT, where ALLFILES.DAT is)
        # with drive C: at ROOT and a host home at ROOT/host.
        cases = [
            ('backslash on the home drive', 'C:\\WC', '\\WC\\FILEDB\\', 'WC/FILEDB'),
            ('empty in the home', 'C:\\WC', '', 'WC'),
            ('relative in the home', 'C:\\WC', 'FILEDB\\', 'WC/FILEDB'),
            ('drive-relative from the root', 'C:\\WC', 'C:REL\\', 'REL'),
            ('host home, relative', 'HOST', 'filedb/', 'host/filedb'),
            ('host home, empty', 'HOST', '', 'host'),
            ('host home, host path', 'HOST', 'ROOT/other/', 'other'),
        ]
        for name, home, dbdir, where in cases:
            with self.subTest(name):
                root = self.tree()
                work = self.tree()  # the working directory, with a decoy
                host = os.path.join(root, 'host')
                home_dir = host if home == 'HOST' else os.path.join(root, 'WC')
                os.makedirs(home_dir, exist_ok=True)
                os.makedirs(os.path.join(root, where), exist_ok=True)
                dbdir = dbdir.replace('ROOT', root)
                with open(os.path.join(home_dir, 'MAKEWILD.DAT'), 'wb') as f:
                    f.write(fixture.config(dbdir=dbdir))
                with open(os.path.join(home_dir, 'BADKEYS.LST'), 'wb') as f:
                    f.write(b'THE\r\n')
                before = fixture.record('Fresh words')
                database = os.path.join(root, where, 'ALLFILES.DAT')
                decoy = os.path.join(work, 'ALLFILES.DAT')
                for path in (database, decoy):
                    with open(path, 'wb') as f:
                        f.write(before)
                env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
                env.update(WCHOME=host if home == 'HOST' else home, TAMRIX_DRIVE_C=root)
                result = subprocess.run([BINARY], env=env, cwd=work, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr,
                                 b'tamrix: 1 record, 1 in use, 1 changed, 0 kept; ran to the end\n')
                with open(database, 'rb') as f:
                    self.assertNotEqual(f.read(), before)
                with open(decoy, 'rb') as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.listdir(work), ['ALLFILES.DAT'])

    def test_configuration_of_random_bytes(self):
        data = bytearray(random.Random(12).randbytes(1100))
        data[0] = 4  # a version the gate would take: only the header refuses
        home = fixture.Home([fixture.record('x y')], cfg=bytes(data))
        self.addCleanup(home.cleanup)
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 1)
        lines = result.stderr.decode('utf-8').splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith('tamrix: %s: "' % os.path.join(home.dir, 'MAKEWILD.DAT')),
                        lines[0])
        self.assertTrue(lines[0].endswith('..." too long; may not be the BBS\'s configuration'),
                        lines[0])
        self.assertFalse(any(b < 0x20 for b in result.stderr.rstrip(b'\n')))

    def test_reject_list_with_line_feeds_alone(self):
        home = fixture.Home([fixture.record('The best game for you')], rejects=b'THE\nFOR\n')
        self.addCleanup(home.cleanup)
        result = fixture.run(BINARY, home.env())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode('utf-8').split('\n')[14],
                         '     New Keys; BEST GAME YOU')
        self.assertEqual(result.stderr.decode().splitlines()[1:],
                         ['tamrix: notice: BADKEYS.LST: LF line ends; DOS tools need CR LF '
                          '(unix2dos)'])


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]])
