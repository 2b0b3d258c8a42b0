"""End-to-end runs of the built program in a real terminal: tmux, 80x30."""

import os
import shlex
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

RECORD = fixture.RECORD

BINARY = sys.argv[1]


def base_env(home):
    env = fixture.on_path(BINARY, {'TERM': 'screen', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8'})
    if home is not None:
        env['WCHOME'] = home.dir
    return env


# After the run, the shell prints the status and the terminal's state.
AFTER = ('; echo EXIT=$?; stty -a | grep -o -- "-\\?icanon" | head -1; sleep 60')


@unittest.skipUnless(shutil.which('tmux'), 'tmux is not installed')
class InTerminal(unittest.TestCase):
    def pane(self, command, home):
        pane = fixture.Pane(command, base_env(home))
        self.addCleanup(pane.close)
        return pane

    def home(self, *args, **kwargs):
        home = fixture.Home(*args, **kwargs)
        self.addCleanup(home.cleanup)
        return home

    def test_error_bar_colours_and_terminal_restored(self):
        pane = self.pane('clear; tamrix' + AFTER, None)
        text = pane.wait_for(r'EXIT=1\n.*icanon')
        lines = text.split('\n')
        self.assertEqual(lines[4][12:67], " ERROR: Environment 'WCHOME' and/or 'HOMEPATH' not Set")
        # Left on row 25, column 1: the cause line is printed there.
        self.assertTrue(lines[24].startswith('tamrix: neither WCHOME nor HOMEPATH'), text)
        self.assertEqual(lines[25:27], ['EXIT=1', 'icanon'])
        coloured = pane.capture(escapes=True).split('\n')[4]
        # Blinking yellow on red (tmux writes its own SGR for the cells).
        for sgr in ('5', '93', '41'):
            self.assertRegex(coloured, r'\x1b\[(?:[0-9]+;)*%s(?:;[0-9]+)*m.*ERROR' % sgr)
        self.assertEqual(pane.tmux('display', '-p', '-t', '0', '#{cursor_flag}').strip(), b'1')

    def test_pass_with_glyphs_colours_and_stop_key(self):
        home = self.home([fixture.record('\x1b[2J\x1b[31mRED', name='ESC.ZIP'),
                          fixture.record('The best game for 486', name='GAME.ZIP')]
                         + [fixture.record('Word%d here' % i) for i in range(3, 40)])
        before = home.read('ALLFILES.DAT')
        # Fill the pane first: the run must clear all of it.
        pane = self.pane('yes XXXXXXXXXXXXXXXX | head -40; read _; tamrix' + AFTER, home)
        # Typed ahead: F1 is never taken as P; Space stops after the second record.
        pane.keys('Enter', 'F1', 'Space')
        text = pane.wait_for(r'EXIT=0\n.*icanon')
        lines = text.split('\n')
        self.assertNotIn('XXXX', text)
        self.assertEqual(lines[0], ' ┌' + '─' * 76 + '┐')
        self.assertIn('Updated the Search Keys of 2 files', lines[17])
        self.assertIn(' 5% Done', lines[3])
        self.assertTrue(lines[24].startswith('tamrix: 39 records, 2 in use'), text)
        coloured = pane.capture(escapes=True).split('\n')
        # The screening line of the second file: THE in dark grey (90), BEST bright (97).
        self.assertRegex(coloured[12], r'\x1b\[(?:[0-9]+;)*90(?:;[0-9]+)*mTHE')
        self.assertRegex(coloured[12], r'\x1b\[(?:[0-9]+;)*97(?:;[0-9]+)*m, BEST')
        after = home.read('ALLFILES.DAT')
        self.assertEqual(after[2 * RECORD:], before[2 * RECORD:])
        self.assertNotEqual(after[RECORD:2 * RECORD], before[RECORD:2 * RECORD])

    def test_escape_bytes_are_drawn_as_glyphs(self):
        home = self.home([fixture.record('\x1b[2J\x1b[31mRED\x1b]0;TITLE\x07', name='E.ZIP')])
        pane = self.pane('tamrix' + AFTER, home)
        text = pane.wait_for(r'EXIT=0\n.*icanon')
        # The BEL sounds instead of being drawn.
        self.assertIn('     Desc; ←[2J←[31mRED←]0;TITLE\n', text)
        self.assertIn('Updated the Search Keys of 1 files', text)
        # The description's own SGR changed nothing: the desc line is light grey.
        coloured = pane.capture(escapes=True).split('\n')[8]
        self.assertNotRegex(coloured, r'\x1b\[(?:[0-9]+;)*31(?:;[0-9]+)*m')

    def test_pause_and_go_on(self):
        home = self.home([fixture.record('Word%d here' % i) for i in range(1, 6)])
        pane = self.pane('read _; tamrix' + AFTER, home)
        pane.keys('Enter', 'p')
        pane.wait_for(r'File Number 1,')
        time.sleep(0.5)
        self.assertNotIn('Updated the Search Keys', pane.capture())
        pane.keys('Space')  # ends the pause only
        text = pane.wait_for(r'EXIT=0\n.*icanon')
        self.assertIn('Updated the Search Keys of 5 files', text)

    def test_ctrl_c_in_a_pause_leaves_the_final_screen(self):
        # 80x25, P typed ahead, then Ctrl-C: the run ends by SIGINT and tmux,
        # which reads all, gets the final screen. The shell outlives the key
        # by a trap, which the program does not inherit.
        home = self.home([fixture.record('Word%d here' % i) for i in range(1, 6)])
        err = os.path.join(home.dir, 'err.txt')
        pane = fixture.Pane('trap : INT; sleep 0.3; %s 2>%s%s'
                            % (shlex.quote(BINARY), shlex.quote(err), AFTER),
                            base_env(home), size=(80, 25))
        self.addCleanup(pane.close)
        time.sleep(0.1)
        pane.keys('P')  # typed ahead: a pause after file 1
        pane.wait_for(r'File Number 1,')
        pane.keys('C-c')
        text = pane.wait_for(r'EXIT=\d+\n.*icanon')
        self.assertIn('EXIT=130\nicanon', text)
        with open(err) as f:
            said = f.read()
        self.assertIn('tamrix: stopped by SIGINT after record 1;', said)
        self.assertNotIn('final screen not written', said)

    def test_resize_during_the_pass(self):
        # 60x20 and back to 80x25 during a pause: each time the screen is
        # drawn anew at the new size, and the final screen is exact. A frame
        # was drawn on the smaller terminal, so the end says so.
        records = [fixture.record('Word%d here' % i) for i in range(1, 30)]
        home = self.home(records)
        err = os.path.join(home.dir, 'err.txt')
        status = os.path.join(home.dir, 'status.txt')
        pane = fixture.Pane('read _; tamrix 2>%s; echo $? >%s; sleep 60'
                            % (shlex.quote(err), shlex.quote(status)),
                            base_env(home), size=(80, 25))
        self.addCleanup(pane.close)
        pane.keys('Enter', 'P')  # P typed ahead: a pause after file 1
        pane.wait_for(r'File Number 1,')
        program = pane.pid()

        def screen():
            return [line.rstrip() for line in pane.capture().split('\n')[:-1]]

        def settled():
            """The pane once two looks in a row show the same."""
            deadline = time.monotonic() + 20
            last = screen()
            while time.monotonic() < deadline:
                time.sleep(0.1)
                now = screen()
                if now == last:
                    return now
                last = now
            self.fail('the pane never settled')

        def wait_for_screen(expected):
            deadline = time.monotonic() + 20
            while screen() != expected and time.monotonic() < deadline:
                time.sleep(0.05)
            self.assertEqual(screen(), expected)

        fixture.wait_until(lambda: fixture.asleep(program), 'the pause')
        paused = settled()
        self.assertEqual(len(paused), 25)
        pane.tmux('resize-window', '-t', '0', '-x', '60', '-y', '20')
        wait_for_screen([line[:60].rstrip() for line in paused[:20]])
        pane.tmux('resize-window', '-t', '0', '-x', '80', '-y', '25')
        wait_for_screen(paused)
        pane.keys('x')  # goes on to the end
        def ended():
            if not os.path.exists(status):
                return ''
            with open(status) as f:
                return f.read().strip()

        deadline = time.monotonic() + 20
        while not ended():
            self.assertLess(time.monotonic(), deadline, 'the run never ended')
            time.sleep(0.05)
        self.assertEqual(ended(), '0')

        # The same run headless gives the final screen as text.
        twin = self.home(records)
        dump = subprocess.run([BINARY, '--keys-from-stdin'], env=base_env(twin), input=b'Px',
                              capture_output=True, timeout=60)
        self.assertEqual(dump.returncode, 0, dump.stderr)
        expected = [line.rstrip() for line in dump.stdout.decode().split('\n')[:25]]
        self.assertEqual(settled(), expected)
        with open(err) as f:
            self.assertEqual(f.read().count(
                'tamrix: notice: the screen needs 80 columns and 25 rows; only part was shown'), 1)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
