"""Terminals unlike the usual one, in tmux: a dumb terminal (TERM=dumb) gets
the final screen as text at the end and never an escape sequence or a bell;
a terminal smaller than the screen gets a notice that only part was shown
when a cell that showed something fell outside it."""

import os
import shlex
import shutil
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
NOTICE = 'tamrix: notice: the screen needs 80 columns and 25 rows; only part was shown'
AFTER = ('; echo EXIT=$?; stty -a | tr " " "\\n" | grep -x -- "-\\?\\(icanon\\|echo\\)" '
         '| tr "\\n" " "; echo; sleep 60')


@unittest.skipUnless(shutil.which('tmux'), 'tmux is not installed')
class Terminals(unittest.TestCase):
    def home(self):
        home = fixture.Home([fixture.record('Word%d here' % i) for i in range(1, 6)])
        self.addCleanup(home.cleanup)
        return home

    def pane(self, home, term, locale, size=(80, 30), before=''):
        env = fixture.on_path(BINARY, {'TERM': term, 'LANG': locale, 'LC_ALL': locale,
                                       'WCHOME': home.dir})
        pane = fixture.Pane(before + 'tamrix' + AFTER, env, size=size)
        self.addCleanup(pane.close)
        return pane

    def test_dumb_terminal(self):
        cases = [('C.UTF-8', ' ┌' + '─' * 76 + '┐'), ('C', ' +' + '-' * 76 + '+')]
        for locale, top in cases:
            with self.subTest(locale=locale):
                home = self.home()
                # No echo: the key typed ahead must not show before the text.
                pane = self.pane(home, 'dumb', locale, before='stty -echo; read _; ')
                log = os.path.join(home.dir, 'pane.log')
                # Every byte that reaches the pane from here on.
                pane.tmux('pipe-pane', '-o', '-t', '0', 'cat > %s' % shlex.quote(log))
                tty = os.open(pane.tmux('display', '-p', '-t', '0', '#{pane_tty}').strip(),
                              os.O_RDWR | os.O_NOCTTY)
                self.addCleanup(os.close, tty)
                fixture.wait_until(lambda: not termios.tcgetattr(tty)[3] & termios.ECHO,
                                   'echo off')
                pane.keys('Enter', 'Space')  # typed ahead, taken in raw mode: stops after file 1
                text = pane.wait_for(r'EXIT=\d+\n.*icanon')
                lines = text.split('\n')
                self.assertEqual(lines[0], top)
                self.assertIn('Updated the Search Keys of 1 files', text)
                at = next(i for i, line in enumerate(lines) if line.startswith('EXIT='))
                self.assertEqual(lines[at], 'EXIT=0')
                self.assertEqual(lines[at + 1].split(), ['icanon', '-echo'])
                self.assertRegex(''.join(lines[:at]), r'stopped ?at ?1(?!\d)')
                with open(log, 'rb') as f:
                    shown = f.read()
                self.assertIn(b'Updated the Search Keys', shown)
                self.assertNotIn(b'\x1b', shown)
                self.assertNotIn(b'\x07', shown)

    def test_small_terminal_notice(self):
        # Only a cell that showed something and fell outside counts: the
        # frame ends in column 79 and row 25 stays blank, so 80x24 and 79
        # columns lose nothing; the summary on row 18 is lost at 80x17.
        cases = [((60, 20), True), ((80, 17), True), ((78, 30), True), ((80, 24), False),
                 ((79, 30), False), ((80, 25), False)]
        for size, said in cases:
            with self.subTest(size='%dx%d' % size):
                pane = self.pane(self.home(), 'screen', 'C.UTF-8', size=size)
                pane.wait_for(r'EXIT=\d+\n.*icanon')
                # Joined: a line wider than the pane wraps.
                text = pane.tmux('capture-pane', '-p', '-J', '-t', '0').decode()
                self.assertIn('EXIT=0', text)
                self.assertEqual(NOTICE in text.split('\n'), said, text)
                self.assertEqual(text.count('notice'), 1 if said else 0, text)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
