"""The final screen that cannot be written to standard output: one line on
standard error, and a status of 0 becomes 1 (a refusal keeps 2, a signal
128 + N). A reader that stopped reading (a closed pipe) is no failure. A
BBS file as standard output or error gets nothing."""

import os
import re
import resource
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
UNWRITTEN = re.compile(rb'^tamrix: final screen not written: (.*)$', re.M)
REPORT = re.compile(rb'^tamrix: 3 records, 3 in use, ', re.M)


def records():
    return [fixture.record('Word%d here' % i) for i in (1, 2, 3)]


def closed_pipe():
    read, write = os.pipe()
    os.close(read)
    return write


def small_file_limit():
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))


class FinalScreenOutput(unittest.TestCase):
    def home(self, **kwargs):
        home = fixture.Home(**kwargs)
        self.addCleanup(home.cleanup)
        return home

    def run_to(self, home, stdout, preexec_fn=None):
        if stdout == 'closed pipe':
            fd = closed_pipe()
        elif stdout == 'limited file':
            fd = os.open(os.path.join(home.dir, 'screen.txt'), os.O_WRONLY | os.O_CREAT, 0o644)
        else:
            fd = os.open(stdout, os.O_WRONLY)
        try:
            return subprocess.run([BINARY], env=home.env(), stdin=subprocess.DEVNULL, stdout=fd,
                                  stderr=subprocess.PIPE, timeout=60, preexec_fn=preexec_fn)
        finally:
            os.close(fd)

    def test_statuses(self):
        cases = [
            # name, home, standard output, status, the cause said, report
            ('ran to the end', dict(records=records()), '/dev/full', 1,
             b'No space left on device', True),
            ('refused', dict(cfg=fixture.config(version='4.01')), '/dev/full', 2,
             b'No space left on device', False),
            ('failed', dict(records=records(), rejects=None), '/dev/full', 1,
             b'No space left on device', False),
            # A limit below the size of the dump: the write meets EFBIG and
            # the process is not ended by SIGXFSZ.
            ('refused, past the file size limit', dict(cfg=fixture.config(version='4.01')),
             'limited file', 2, b'File too large', False),
            ('ran to the end, closed pipe', dict(records=records()), 'closed pipe', 0, None, True),
            ('ran to the end, /dev/null', dict(records=records()), '/dev/null', 0, None, True),
        ]
        for name, home_args, stdout, status, cause, report in cases:
            with self.subTest(name):
                if home_args.get('cfg') is not None:
                    home = self.home(records=None)
                    home.write('MAKEWILD.DAT', home_args['cfg'])
                else:
                    home = self.home(**home_args)
                before = home.read('ALLFILES.DAT') if 'records' in home_args else None
                limit = small_file_limit if stdout == 'limited file' else None
                proc = self.run_to(home, stdout, limit)
                self.assertEqual(proc.returncode, status, proc.stderr)
                said = UNWRITTEN.findall(proc.stderr)
                self.assertEqual(said, [cause] if cause else [], proc.stderr)
                self.assertEqual(bool(REPORT.search(proc.stderr)), report, proc.stderr)
                if report:
                    # The records stand: renewed as by any run.
                    self.assertNotEqual(home.read('ALLFILES.DAT'), before)
                    self.assertEqual(len(home.read('ALLFILES.DAT')), len(before))

    def test_a_signal_keeps_its_status(self):
        home = self.home(records=records())
        keys_read, keys = os.pipe()
        full = os.open('/dev/full', os.O_WRONLY)
        proc = subprocess.Popen([BINARY, '--keys-from-stdin'], env=home.env(), stdin=keys_read,
                                stdout=full, stderr=subprocess.PIPE)
        self.addCleanup(fixture.end, proc)
        os.close(keys_read)
        os.close(full)
        os.write(keys, b'P')  # a pause after file 1 that waits for the next key
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            with open('/proc/%d/wchan' % proc.pid) as f:
                if 'poll' in f.read():
                    break
            time.sleep(0.02)
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=30)
        os.close(keys)
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM, err)
        self.assertEqual(UNWRITTEN.findall(err), [b'No space left on device'], err)
        self.assertIn(b'SIGTERM', err)


class OutputIntoABbsFile(unittest.TestCase):
    """`tamrix >>ALLFILES.DAT` (a slip in a batch file): nothing goes into
    the BBS file, the run ends with status 1 before its pass, and the line
    that says why goes to the other stream."""

    def test_no_byte_of_the_output_lands_in_a_bbs_file(self):
        for name in ('ALLFILES.DAT', 'MAKEWILD.DAT', 'BADKEYS.LST'):
            for stream in ('stdout', 'stderr'):
                with self.subTest(name=name, stream=stream):
                    home = fixture.Home(records())
                    self.addCleanup(home.cleanup)
                    before = {n: home.read(n) for n in ('ALLFILES.DAT', 'MAKEWILD.DAT',
                                                        'BADKEYS.LST')}
                    with open(os.path.join(home.dir, name), 'ab') as target:
                        other = subprocess.PIPE
                        streams = {'stdout': other, 'stderr': other, stream: target}
                        result = subprocess.run([BINARY], env=home.env(),
                                                stdin=subprocess.DEVNULL, timeout=60, **streams)
                    self.assertEqual(result.returncode, 1)
                    for n, data in before.items():
                        self.assertEqual(home.read(n), data, n)
                    # Standard output still gets its final screen, the line after it.
                    told = result.stderr if stream == 'stdout' else result.stdout
                    line = ('tamrix: standard %s goes into %s, a BBS file; nothing was changed'
                            % ('output' if stream == 'stdout' else 'error', name))
                    self.assertTrue(told.decode().splitlines()[-1].startswith(line), told)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
