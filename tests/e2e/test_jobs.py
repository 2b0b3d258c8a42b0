"""Job control in a real terminal: an interactive bash in tmux runs the
built program over a demo BBS, and Ctrl-Z, bg and fg come from its user.

In the background the program is stopped by the terminal; brought back by fg
(with no SIGCONT when bg had continued it) it has the terminal again: raw
mode, hidden cursor, the whole screen drawn anew, keys working.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
BIN_DIR = sys.argv[2]
RECORDS = 100000


@unittest.skipUnless(shutil.which('tmux') and shutil.which('bash'), 'needs tmux and bash')
class JobControl(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix='tamrix-jobs-')
        subprocess.run([os.path.join(BIN_DIR, 'make_demo_bbs'), cls.tmp.name, str(RECORDS), '5'],
                       check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        env = fixture.on_path(BINARY, {'TERM': 'screen', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8',
                                       'PS1': '$ ', 'WCHOME': 'C:\\WC',
                                       'TAMRIX_DRIVE_C': self.tmp.name})
        self.pane = fixture.Pane('exec bash --norc --noprofile -i', env, prefix='tamrix-jobs-')
        self.addCleanup(self.pane.close)
        self.pane.wait_for(r'(?m)^\$')
        # P typed ahead: a pause after file 1.
        self.pane.keys('tamrix', 'Enter', 'p')
        self.pane.wait_for(r'File Number 1,')
        self.pid = self.pane.pid()

    def wait_until(self, check, what):
        deadline = time.monotonic() + 20
        while not check():
            if time.monotonic() > deadline:
                self.fail('timed out waiting until %s:\n%s' % (what, self.pane.capture()))
            time.sleep(0.05)

    def stop_bg_fg(self, stop_keys):
        """Ctrl-Z, bg, fg; returns once the program shows its screen again."""
        self.pane.keys(*stop_keys)
        self.pane.wait_for(r'Stopped')
        self.pane.keys('bg', 'Enter')
        self.pane.wait_for(r'\$ bg\n\[1\]\+ tamrix &')
        # In the background the terminal stops it again before it draws.
        self.wait_until(lambda: fixture.state(self.pid) == 'T', 'stopped in the background')
        self.pane.keys('fg', 'Enter')

    def taken_back(self, number):
        """Waits until the whole screen is drawn anew over the shell's lines,
        showing file `number` (a pattern), and the cursor is hidden."""
        text = self.pane.wait_for(r'^ ┌─{76}┐\n(?!(.|\n)*(Stopped|\$ ))(.|\n)*File Number %s,'
                                  % number)
        self.wait_until(lambda: self.pane.tmux('display', '-p', '-t', '0',
                                               '#{cursor_flag}').strip() == b'0',
                        'the cursor hidden')
        return text

    def finish(self):
        """The report, the status and the terminal's modes after the run."""
        # A key typed while bash hands the terminal over may be lost to the
        # run and echoed before the prompt, which then begins with a blank.
        self.pane.wait_for(r'(?m)^tamrix: (.|\n)*^ *\$')
        self.pane.keys('echo EXIT=$?; stty -a | tr " " "\\n" | grep -x -- "-\\?\\(icanon\\|echo\\)"'
                       ' | tr "\\n" " "; echo', 'Enter')
        text = self.pane.wait_for(r'EXIT=\d+\n.*icanon')
        lines = text.split('\n')
        at = next(i for i, line in enumerate(lines) if line.startswith('EXIT='))
        self.assertEqual(lines[at], 'EXIT=0')
        self.assertEqual(lines[at + 1].split(), ['icanon', 'echo'])
        return ''.join(lines[:at])  # the report may be wrapped

    def test_a_pane_closed_on_a_stopped_run_leaves_nothing_behind(self):
        # As when a test fails with the run stopped: the run ends, so that
        # the next one finds the database free, and the socket goes.
        self.pane.keys('C-z')
        self.pane.wait_for(r'Stopped')
        self.wait_until(lambda: fixture.state(self.pid) == 'T', 'stopped')
        self.assertTrue(os.path.exists(self.pane.path))
        self.pane.close()
        self.assertIn(fixture.state(self.pid), (None, 'Z'))
        self.assertFalse(os.path.exists(self.pane.path))
        env = {'WCHOME': 'C:\\WC', 'TAMRIX_DRIVE_C': self.tmp.name, 'LANG': 'C.UTF-8'}
        after = fixture.run(BINARY, env, ['--dry-run'])
        self.assertEqual(after.returncode, 0, after.stderr)

    def test_stopped_during_a_pause(self):
        self.stop_bg_fg(['C-z'])
        # Still paused: the screen comes back with file 1.
        self.taken_back('1')
        time.sleep(0.3)
        self.assertIn('File Number 1,', self.pane.capture())
        # A key ends the pause; Space then stops after the next file.
        self.pane.keys('x', 'Space')
        report = self.finish()
        self.assertRegex(report, r'stopped ?at ?[23](?!\d)')

    def test_stopped_in_the_middle_of_the_pass(self):
        # x ends the pause and the pass goes on: Ctrl-Z comes among the files.
        self.stop_bg_fg(['x', 'C-z'])
        self.pane.keys('p')  # a pause where the pass has got to
        self.taken_back('[0-9]+')
        self.pane.keys('Space')  # ends the pause only
        self.pane.keys('Space')
        report = self.finish()
        found = re.search(r'stopped ?at ?(\d+)', report)
        self.assertTrue(found, report)
        stopped = int(found.group(1))
        self.assertLess(stopped, RECORDS)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
