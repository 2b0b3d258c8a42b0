"""Runs of the built program on a pseudo-terminal that the test holds: a
terminating signal during a pause (there and in tmux), a crash, a file
database that meets the file size limit, a terminal lost in the middle of
the run and one that stops reading. The terminal's modes after the run are
those before it, and the records up to the end stand."""

import errno
import fcntl
import os
import select
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402
from fixture import asleep, wait_until  # noqa: E402

BINARY = sys.argv[1]
RECORD = fixture.RECORD
RECORDS = 8


class Pty:
    """A pseudo-terminal whose output is read all the time, so that the
    program's drawing never fills it."""

    def __init__(self, read=True):
        self.master, self.slave = os.openpty()  # reports no size
        self.output = bytearray()
        self.stopped = False
        self.reader = threading.Thread(target=self.read, daemon=True)
        if read:
            self.reader.start()

    def read(self):
        while not self.stopped:
            if not select.select([self.master], [], [], 0.05)[0]:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.output += data

    def hang_up(self):
        """Closes the master side, as a terminal emulator or a network
        session that goes away does: the terminal hangs up."""
        self.stopped = True
        if self.reader.is_alive():
            self.reader.join()
        os.close(self.master)
        self.master = None

    def fill(self):
        """Fills the terminal's output queue, which nobody reads, until it
        has had no room for a while."""
        fd = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            while select.select([], [fd], [], 0.3)[1]:
                try:
                    os.write(fd, b'x' * 4096)
                except BlockingIOError:
                    pass
        finally:
            os.close(fd)

    def cursor_shown(self):
        """Whether the last cursor switch the terminal received shows it."""
        return self.output.rfind(b'\x1b[?25h') > self.output.rfind(b'\x1b[?25l')

    def close(self):
        self.stopped = True
        if self.reader.is_alive():
            self.reader.join()
        os.close(self.slave)
        if self.master is not None:
            os.close(self.master)


def in_session(limit=None, ignore=(), stack=None):
    def prepare():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if stack is not None:
            resource.setrlimit(resource.RLIMIT_STACK, (stack, stack))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # a crash leaves no core file
        for sig in ignore:
            signal.signal(sig, signal.SIG_IGN)
    return prepare


def waiting_input(fd):
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b'\0\0\0\0'), 'little')


def realtime(name):
    """The number of a real-time signal named as kill -l names it."""
    if name == 'SIGRTMIN':
        return signal.SIGRTMIN
    if name == 'SIGRTMAX':
        return signal.SIGRTMAX
    if name.startswith('SIGRTMIN+'):
        return signal.SIGRTMIN + int(name[9:])
    return signal.SIGRTMAX - int(name[9:])


class OnAPseudoTerminal(unittest.TestCase):
    def setUp(self):
        self.home = fixture.Home([fixture.record('Word%d here' % i) for i in range(RECORDS)])
        self.addCleanup(self.home.cleanup)
        self.before = self.home.read('ALLFILES.DAT')
        self.pty = Pty()
        self.addCleanup(self.pty.close)
        self.modes = termios.tcgetattr(self.pty.slave)

    def start(self, limit=None, ignore=(), stack=None, args=()):
        env = self.home.env(TERM='xterm', LANG='C.UTF-8')
        env.pop('LC_ALL', None)
        proc = subprocess.Popen([BINARY, *args], env=env, stdin=self.pty.slave,
                                stdout=self.pty.slave, stderr=subprocess.PIPE,
                                start_new_session=True, cwd=self.home.dir,
                                preexec_fn=in_session(limit, ignore, stack))
        self.addCleanup(fixture.end, proc)
        return proc

    def start_paused(self, ignore=()):
        """A run that pauses after file 1 (P typed ahead) and waits there."""
        os.write(self.pty.master, b'P')
        proc = self.start(ignore=ignore)
        wait_until(lambda: b'File Number 1,' in self.pty.output, 'the first file')
        wait_until(lambda: asleep(proc.pid), 'the pause')
        # Raw mode during the run.
        self.assertFalse(termios.tcgetattr(self.pty.slave)[3] & termios.ICANON)
        return proc

    def count_renewed(self, data=None):
        """How many records at the front differ from what they were."""
        data = self.home.read('ALLFILES.DAT') if data is None else data
        n = 0
        while n < RECORDS and data[n * RECORD:(n + 1) * RECORD] != \
                self.before[n * RECORD:(n + 1) * RECORD]:
            n += 1
        return n

    def renewed(self):
        """How many records at the front are renewed; the rest must be as
        they were."""
        data = self.home.read('ALLFILES.DAT')
        self.assertEqual(len(data), len(self.before))
        n = self.count_renewed(data)
        self.assertEqual(data[n * RECORD:], self.before[n * RECORD:])
        return n

    def check_end(self, proc, status, said, renewed):
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, status, err)
        self.assertIn(said, err)
        self.assertNotIn(b'only part was shown', err)  # no size reported: nothing said of clipping
        self.assertEqual(termios.tcgetattr(self.pty.slave), self.modes)
        data = self.home.read('ALLFILES.DAT')
        self.assertEqual(len(data), len(self.before))
        split = renewed * RECORD
        self.assertNotEqual(data[:split], self.before[:split])
        self.assertEqual(data[split:], self.before[split:])
        return err

    def test_a_write_past_the_file_size_limit(self):
        # The database is rewritten in place: with the limit at the end of
        # record 3 the write of record 4 is the first to meet it (EFBIG).
        proc = self.start(limit=3 * RECORD)
        err = self.check_end(proc, 1, b'File too large', 3)
        self.assertIn(b'ALLFILES.DAT', err)

    def signal_in_a_pause_here(self, number):
        """A run on the pseudo-terminal, paused after file 1, ended by the
        signal: its status, standard error, screen, whether the terminal's
        modes are those before it and whether the cursor is shown."""
        proc = self.start_paused()
        os.kill(proc.pid, number)
        _, err = proc.communicate(timeout=30)
        self.assertNotIn(b'only part was shown', err)  # no size reported: nothing said of clipping
        wait_until(self.pty.cursor_shown, 'the cursor shown')
        return (proc.returncode, err.decode(), self.pty.output.decode('utf-8', 'replace'),
                termios.tcgetattr(self.pty.slave) == self.modes, self.pty.cursor_shown())

    def signal_in_a_pause_in_tmux(self, number):
        """The same run in a tmux pane, from a shell that prints the status
        and the terminal's modes after it."""
        if not shutil.which('tmux'):
            self.skipTest('tmux is not installed')
        pid_file = os.path.join(self.home.dir, 'pid')
        if os.path.exists(pid_file):
            os.remove(pid_file)
        # The program takes the shell's process id by exec.
        command = ('read _; sh -c %s tamrix; echo EXIT=$?; '
                   'stty -a | tr " " "\\n" | grep -x -- "-\\?\\(icanon\\|echo\\)" '
                   '| tr "\\n" " "; echo; sleep 60'
                   % shlex.quote('echo $$ > %s; exec "$0"' % pid_file))
        env = fixture.on_path(BINARY, {'TERM': 'screen', 'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8',
                                       'WCHOME': self.home.dir})
        pane = fixture.Pane(command, env, prefix='tamrix-pause-')
        self.addCleanup(pane.close)
        pane.keys('Enter', 'P')  # P typed ahead: a pause after file 1
        pane.wait_for(r'File Number 1,')
        with open(pid_file) as f:
            os.kill(int(f.read()), number)
        text = pane.wait_for(r'EXIT=\d+\n.*icanon')
        lines = text.split('\n')
        exit_row = next(i for i, l in enumerate(lines) if l.startswith('EXIT='))
        # The shell's lines after the run are drawn in the terminal's own
        # colours: tmux shows no SGR for them.
        coloured = pane.capture(escapes=True).split('\n')
        self.assertNotIn('\x1b[', coloured[exit_row])
        self.assertNotIn('\x1b[', coloured[exit_row + 1])
        cursor = pane.tmux('display', '-p', '-t', '0', '#{cursor_flag}').strip() == b'1'
        pane.close()
        return (int(lines[exit_row][5:]), text, text,
                lines[exit_row + 1].split() == ['icanon', 'echo'], cursor)

    def test_a_signal_during_a_pause_ends_the_run_and_hands_the_terminal_back(self):
        # Signals that end a process, on this pseudo-terminal and in tmux.
        cases = [('here', name) for name in ('SIGINT', 'SIGUSR1', 'SIGPWR', 'SIGSTKFLT', 'SIGIO')
                 if hasattr(signal, name)]
        cases += [('here', name) for name in ('SIGRTMIN', 'SIGRTMIN+1', 'SIGRTMAX-1', 'SIGRTMAX')]
        cases += [('tmux', name) for name in ('SIGINT', 'SIGTERM', 'SIGHUP')]
        for terminal, name in cases:
            if name.startswith('SIGRT'):
                number = realtime(name)
                name = 'signal %d' % number  # a real-time signal is named by its number
            else:
                number = int(getattr(signal, name))
                name = signal.Signals(number).name
            with self.subTest(terminal=terminal, signal=name):
                self.home.put_database(self.before)
                self.pty.output.clear()
                end = (self.signal_in_a_pause_here if terminal == 'here'
                       else self.signal_in_a_pause_in_tmux)
                status, said, screen, modes_restored, cursor_shown = end(number)
                self.assertEqual(status, 128 + number, said)
                self.assertIn('stopped by %s after record 1; later records keep their keys'
                              % name, said)
                # The terminal takes the final screen: the signal does not cut it.
                self.assertNotIn('final screen not written', said)
                self.assertNotIn('Updated the Search Keys', screen)
                self.assertTrue(modes_restored)
                self.assertTrue(cursor_shown)
                self.assertEqual(self.renewed(), 1)

    def crash_by_signal(self, sig):
        """A paused run that gets the signal: its status and how many records
        it renewed."""
        proc = self.start_paused()
        os.kill(proc.pid, sig)
        proc.communicate(timeout=30)
        return proc.returncode, 1

    def crash_at_the_stack_end(self, sig):
        """A dry run whose deepest calls overrun a stack limit once the
        terminal is taken. Where it overruns varies with where the system
        puts the stack, so limits are tried from high to low until a run
        dies there."""
        for kib in range(40, 8, -1):
            for _ in range(3):
                self.pty.output.clear()
                proc = self.start(stack=kib * 1024, args=('--dry-run',))
                proc.communicate(timeout=30)
                if proc.returncode == 0:
                    break  # the stack was enough: a lower limit
                try:
                    wait_until(lambda: b'\x1b[?25l' in self.pty.output, 'the cursor hidden', 1)
                except AssertionError:
                    continue  # the run died before it took the terminal
                return proc.returncode, 0
        self.fail('no run overran its stack once the terminal was taken')

    def test_a_crash_hands_the_terminal_back_and_ends_by_its_signal(self):
        # Every signal whose default action dumps core, as a fault or an
        # abort raises it, or as it comes from outside; and a fault at the
        # stack's end, which leaves no room for a handler on that stack.
        cases = [(sig, self.crash_by_signal)
                 for sig in (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL,
                             signal.SIGABRT, signal.SIGSYS, signal.SIGTRAP)]
        cases.append((signal.SIGSEGV, self.crash_at_the_stack_end))
        for sig, crash in cases:
            with self.subTest(sig.name, crash=crash.__name__):
                self.home.put_database(self.before)
                self.pty.output.clear()
                status, renewed = crash(sig)
                self.assertEqual(status, -sig)
                self.assertEqual(termios.tcgetattr(self.pty.slave), self.modes)
                wait_until(self.pty.cursor_shown, 'the cursor shown')
                self.assertEqual(self.renewed(), renewed)

    def test_terminal_lost_ends_the_run_by_sighup(self):
        proc = self.start_paused()
        self.pty.hang_up()
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 128 + signal.SIGHUP, err)
        self.assertIn(b'tamrix: stopped by SIGHUP after record 1; later records keep', err)
        self.assertIn(b'tamrix: final screen not written: Input/output error', err)
        self.assertIn(b'stopped at 1\n', err)
        self.assertEqual(self.renewed(), 1)

    def test_terminal_lost_with_sighup_ignored_the_pass_goes_on_unattended(self):
        # As under nohup with the output left on the terminal: the pause
        # ends with the terminal's input, the pass runs to its end, and the
        # status says the final screen is not there.
        proc = self.start_paused(ignore=(signal.SIGHUP,))
        self.pty.hang_up()
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 1, err)
        lines = err.decode().splitlines()
        self.assertEqual(lines, [
            'tamrix: final screen not written: Input/output error',
            'tamrix: %d records, %d in use, %d changed, 0 kept; ran to the end'
            % (RECORDS, RECORDS, RECORDS)])
        self.assertEqual(self.renewed(), RECORDS)

    def test_a_lost_terminal_is_written_no_more(self):
        # Keys from a pipe, the screen on the terminal, SIGHUP ignored: the
        # run waits for each key, so that its writes can be counted between
        # two pauses after the terminal hung up. Its records need no change,
        # so the database takes no write either.
        records = [fixture.record('Word%d here' % i, keys=('WORD%d' % i, 'HERE'))
                   for i in range(RECORDS)]
        self.home.put_database(b''.join(records))
        self.before = self.home.read('ALLFILES.DAT')
        keys_in, keys = os.pipe()
        self.addCleanup(os.close, keys_in)
        env = self.home.env(TERM='xterm', LANG='C.UTF-8')
        env.pop('LC_ALL', None)

        def prepare():
            fcntl.ioctl(1, termios.TIOCSCTTY, 0)
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        proc = subprocess.Popen([BINARY, '--keys-from-stdin'], env=env, stdin=keys_in,
                                stdout=self.pty.slave, stderr=subprocess.PIPE,
                                start_new_session=True, cwd=self.home.dir, preexec_fn=prepare)
        self.addCleanup(fixture.end, proc)

        def typed(data):
            os.write(keys, data)
            wait_until(lambda: waiting_input(keys_in) == 0 and asleep(proc.pid), 'the key taken')

        def writes():
            with open('/proc/%d/io' % proc.pid) as f:
                return int(next(line for line in f if line.startswith('syscw:')).split()[1])

        typed(b'P')  # a pause after record 1
        self.assertIn(b'File Number 1,', self.pty.output)
        self.pty.hang_up()
        typed(b'xP')  # record 2, a pause after it: its screen meets the hang-up
        hung_up = writes()
        typed(b'xP')  # record 3 and a pause: nothing more is written
        self.assertEqual(writes(), hung_up)
        os.close(keys)  # the end of the keys: the pass runs to its end
        _, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 1, err)
        self.assertEqual(err.decode().splitlines(), [
            'tamrix: final screen not written: Input/output error',
            'tamrix: %d records, %d in use, 0 changed, %d kept; ran to the end'
            % (RECORDS, RECORDS, RECORDS)])
        self.assertEqual(self.home.read('ALLFILES.DAT'), self.before)

    def test_a_terminal_that_stops_reading_does_not_hold_the_end_for_ever(self):
        # The master is never read after the pause: its queue is filled,
        # the pass runs to its end and the final screen waits for room
        # that never comes, until a signal ends the wait.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sig.name):
                self.home.put_database(self.before)
                self.pty.stopped = True
                self.pty.close()
                self.pty = Pty(read=False)
                os.write(self.pty.master, b'P')
                proc = self.start()
                wait_until(lambda: self.count_renewed() == 1
                           and waiting_input(self.pty.slave) == 0 and asleep(proc.pid),
                           'the pause')
                self.pty.fill()
                os.write(self.pty.master, b'x')  # goes on
                wait_until(lambda: self.count_renewed() == RECORDS and asleep(proc.pid),
                           'the final screen')
                self.assertEqual(self.renewed(), RECORDS)
                self.assertFalse(termios.tcgetattr(self.pty.slave)[3] & termios.ICANON)
                os.kill(proc.pid, sig)
                _, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 128 + sig, err)
                self.assertEqual(termios.tcgetattr(self.pty.slave), self.modes)
                lines = err.decode().splitlines()
                self.assertEqual(lines, [
                    'tamrix: stopped by %s after the pass had ended' % sig.name,
                    'tamrix: final screen not written: the terminal was not taking it',
                    'tamrix: %d records, %d in use, %d changed, 0 kept; ran to the end'
                    % (RECORDS, RECORDS, RECORDS)])


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
