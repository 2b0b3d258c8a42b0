"""The built program on hostile content: texts full of control and escape
sequences and bytes 128-255, and BBS files that are not regular files. No run
may hang or crash; each ends normally or through the error exit; no data
byte reaches standard output or standard error as a control byte, and a
terminal keeps its title, its screen and its modes.
"""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

RECORD = fixture.RECORD
SLOTS = fixture.SLOTS

BINARY = sys.argv[1]

HOSTILE = [
    b'\x1b[2J\x1b[H\x1b[31;5mRED\x1b[0m',
    b'\x1b]0;OWNED\x07 title',
    b'\x1b]52;c;SGVsbG8=\x1b\\ clipboard',
    b'\x9b31m \x9d0;x\x9c C1',
    b'\x1bc reset \x1b[?1049h alt \x1b[?25h',
    b'NUL\x00IN\x00TEXT',
    b'\x07\x07 bells \t tab \x0b vt \x0c ff',
    b'\r\n crlf \x1c\x1d\x1e\x1f \x7f \x08',
    bytes(range(1, 32)),
    bytes(range(128, 200)),
    bytes(range(200, 256)),
]


def hostile_records():
    records = []
    for text in HOSTILE:
        records.append(fixture.record(text[:70], name=text[:39], uploader=text[:25],
                                      keys=[text[i:i + 10].decode('latin-1')
                                            for i in range(0, min(len(text), 60), 10)]))
    # Every length byte 255, and every byte value somewhere in a text.
    records.append(bytes([0]) + b'\xff' * (RECORD - 1))
    records.append(bytes([0]) + bytes(range(1, 256)) + bytes(range(RECORD - 256)))
    return records


def control_bytes(data):
    return [b for b in data if (b < 0x20 and b != 0x0A) or b == 0x7F]


class Headless(unittest.TestCase):
    def home(self, *args, **kwargs):
        home = fixture.Home(*args, **kwargs)
        self.addCleanup(home.cleanup)
        return home

    def test_hostile_texts_reach_no_output_raw(self):
        records = hostile_records()
        rejects = b'\x1b[2J\r\n\x07\r\n' + bytes(range(128, 256)) + b'\r\n'
        home = self.home(records, rejects=rejects)
        before = home.read('ALLFILES.DAT')
        result = fixture.run(BINARY, home.env(), timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(control_bytes(result.stdout), [])
        self.assertEqual(control_bytes(result.stderr), [])
        self.assertEqual(len(result.stdout.decode('utf-8').split('\n')), 26)
        self.assertIn(b'%d records, %d in use' % (len(records), len(records)), result.stderr)
        after = home.read('ALLFILES.DAT')
        self.assertEqual(len(after), len(before))
        for n in range(len(records)):
            old, new = before[n * RECORD:(n + 1) * RECORD], after[n * RECORD:(n + 1) * RECORD]
            self.assertEqual(new[:SLOTS.start], old[:SLOTS.start], n + 1)
            self.assertEqual(new[SLOTS.stop:], old[SLOTS.stop:], n + 1)

    def test_files_that_are_not_regular_files(self):
        # Each name in turn is a directory, a FIFO or a symbolic link to a
        # missing file; the run must not block on it and ends with status 1.
        def directory(path):
            os.mkdir(path)

        def fifo(path):
            os.mkfifo(path)

        def dangling(path):
            os.symlink(path + '.missing', path)

        cases = 0
        for name in ('MAKEWILD.DAT', 'BADKEYS.LST', 'ALLFILES.DAT'):
            for make in (directory, fifo, dangling):
                with self.subTest(file=name, kind=make.__name__):
                    home = self.home([fixture.record('Some words here')])
                    path = os.path.join(home.dir, name)
                    os.remove(path)
                    make(path)
                    result = fixture.run(BINARY, home.env(), timeout=20)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(b' ERROR: ', result.stdout)
                    self.assertEqual(control_bytes(result.stdout), [])
                    subject = name.encode()
                    self.assertIn(b'tamrix: ' + subject + b': ', result.stderr)
                    self.assertFalse(os.path.exists(path + '.missing'), 'link followed')
                    if name != 'ALLFILES.DAT':
                        self.assertEqual(home.read('ALLFILES.DAT'),
                                         fixture.record('Some words here'))
                    cases += 1
        self.assertEqual(cases, 9)


@unittest.skipUnless(shutil.which('tmux'), 'tmux is not installed')
class InTerminal(unittest.TestCase):
    def test_hostile_texts_leave_the_terminal_alone(self):
        home = fixture.Home(hostile_records())
        self.addCleanup(home.cleanup)
        env = fixture.on_path(BINARY, {'TERM': 'screen', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8',
                                       'WCHOME': home.dir})
        pane = fixture.Pane('read _; tamrix; echo EXIT=$?; sleep 60', env,
                            prefix='tamrix-hostile-')
        self.addCleanup(pane.close)
        pane.tmux('select-pane', '-t', '0', '-T', 'untouched')
        pane.keys('Enter')
        text = pane.wait_for(r'EXIT=')
        self.assertIn('EXIT=0', text)
        self.assertIn('Updated the Search Keys of %d files' % len(hostile_records()), text)

        def show(fmt):
            return pane.tmux('display', '-p', '-t', '0', fmt).strip().decode()

        self.assertEqual(show('#{pane_title}'), 'untouched')  # no OSC reached tmux
        self.assertEqual(show('#{alternate_on}'), '0')
        self.assertEqual(show('#{cursor_flag}'), '1')
        self.assertEqual(show('#{pane_in_mode}'), '0')


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
