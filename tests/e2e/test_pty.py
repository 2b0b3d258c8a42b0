"""Runs of the built program on a pseudo-terminal that the test holds: a
terminating signal during a pause, and a file database that meets the file
size limit. Either way the terminal's modes after the run are those before
it, and the records up to the end stand."""

import fcntl
import os
import resource
import signal
import subprocess
import sys
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
RECORD = fixture.RECORD
RECORDS = 8


class Pty:
    """A pseudo-terminal whose output is read all the time, so that the
    program's drawing never fills it."""

    def __init__(self):
        self.master, self.slave = os.openpty()  # reports no size
        self.output = bytearray()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.output += data

    def close(self):
        os.close(self.slave)
        os.close(self.master)


def in_session(limit=None):
    def prepare():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return prepare


class OnAPseudoTerminal(unittest.TestCase):
    def setUp(self):
        self.home = fixture.Home([fixture.record('Word%d here' % i) for i in range(RECORDS)])
        self.addCleanup(self.home.cleanup)
        self.before = self.home.read('ALLFILES.DAT')
        self.pty = Pty()
        self.addCleanup(self.pty.close)
        self.modes = termios.tcgetattr(self.pty.slave)

    def start(self, limit=None):
        env = self.home.env(TERM='xterm', LANG='C.UTF-8')
        env.pop('LC_ALL', None)
        return subprocess.Popen([BINARY], env=env, stdin=self.pty.slave, stdout=self.pty.slave,
                                stderr=subprocess.PIPE, start_new_session=True,
                                preexec_fn=in_session(limit))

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

    def test_sigusr1_during_a_pause(self):
        os.write(self.pty.master, b'P')  # typed ahead: a pause after file 1
        proc = self.start()
        deadline = time.monotonic() + 20
        while b'File Number 1,' not in self.pty.output and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertIn(b'File Number 1,', self.pty.output)
        # Raw mode during the run.
        self.assertFalse(termios.tcgetattr(self.pty.slave)[3] & termios.ICANON)
        proc.send_signal(signal.SIGUSR1)
        self.check_end(proc, 128 + signal.SIGUSR1, b'SIGUSR1', 1)

    def test_a_write_past_the_file_size_limit(self):
        # The database is rewritten in place: with the limit at the end of
        # record 3 the write of record 4 is the first to meet it (EFBIG).
        proc = self.start(limit=3 * RECORD)
        err = self.check_end(proc, 1, b'File too large', 3)
        self.assertIn(b'ALLFILES.DAT', err)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
