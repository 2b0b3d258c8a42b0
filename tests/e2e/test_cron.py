"""The README's crontab lines, run as cron runs them: /bin/sh under env -i
with cron's PATH and HOME, the `%` of the line undone as cron undoes it. A
good night writes nothing (cron mails nothing) and logs dated lines; a
failed night, or one with a warning line, writes its lines and its status; every night keeps its own
change list; the cleaning line removes lists older than 30 days.

    test_cron.py BINARY BIN_DIR   BINARY stands for /usr/bin/tamrix (CI also
                                  runs it with the installed /usr/bin/tamrix)
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = os.path.abspath(sys.argv[1])
BIN_DIR = sys.argv[2]
README = os.path.join(os.path.dirname(__file__), '..', '..', 'README.md')


def crontab_lines():
    """The README's crontab lines (the two of the nightly recipe)."""
    with open(README, encoding='utf-8') as f:
        lines = [line.strip() for line in f if re.match(r'^    \d+ \d+ \* \* \*  ', line)]
    assert len(lines) == 2, lines
    return lines


def manual_crontab_lines():
    """The crontab lines of the manual page's EXAMPLES, the roff escapes
    undone."""
    page = os.path.join(os.path.dirname(__file__), '..', '..', 'doc', 'tamrix.1')
    with open(page, encoding='utf-8') as f:
        lines = [line.rstrip('\n') for line in f if re.match(r'^\d+ \d+ \* \* \*  ', line)]
    return [line.replace('\\-', '-').replace('\\(aq', "'").replace('\\e', '\\')
            for line in lines]


def cron_command(line):
    """What cron runs of a crontab line: the command after the five time
    fields, up to the first `%` not written `\\%`, with `\\%` as `%`."""
    command = re.match(r'^(\S+\s+){5}(.*)$', line).group(2)
    command = re.split(r'(?<!\\)%', command)[0]
    return command.replace('\\%', '%')


class Cron(unittest.TestCase):
    def setUp(self):
        self.demo = fixture.DemoHome(BIN_DIR, 300, 1994, 'tamrix-cron-')
        self.addCleanup(self.demo.cleanup)
        self.home = tempfile.TemporaryDirectory(prefix='tamrix-cron-home-')
        self.addCleanup(self.home.cleanup)
        self.dir = os.path.join(self.home.name, 'tamrix')
        os.mkdir(self.dir)
        self.night, self.clean = crontab_lines()

    def run_line(self, line, drop=(), binary=BINARY):
        """Runs a crontab line on the demo BBS as cron would: the README's
        /srv/dos/c stands for the demo's drive C:, /usr/bin/tamrix for
        `binary`; names in `drop` are taken out of the line, as a sysop who
        forgot them would have written it."""
        command = cron_command(line)
        for text in drop:
            self.assertIn(text, command)
            command = command.replace(text, '')
        command = command.replace('/usr/bin/tamrix', shlex.quote(binary))
        command = command.replace('/srv/dos/c', self.demo.root)
        env = {'HOME': self.home.name, 'LOGNAME': 'sysop', 'SHELL': '/bin/sh',
               'PATH': '/usr/bin:/bin'}
        return subprocess.run(['env', '-i'] + ['%s=%s' % kv for kv in env.items()] +
                              ['/bin/sh', '-c', command], capture_output=True, timeout=120)

    def lists(self):
        return sorted(n for n in os.listdir(self.dir) if re.match(r'changes-.*\.csv$', n))

    def log(self):
        with open(os.path.join(self.dir, 'tamrix.log'), encoding='utf-8') as f:
            return f.read().splitlines()

    def test_good_nights_mail_nothing_and_keep_a_list_each(self):
        first = self.run_line(self.night)
        self.assertEqual((first.stdout, first.stderr), (b'', b''))
        time.sleep(1.1)  # the next night's list gets a name of its own
        second = self.run_line(self.night)
        self.assertEqual((second.stdout, second.stderr), (b'', b''))
        lists = self.lists()
        self.assertEqual(len(lists), 2, lists)
        for name in lists:
            self.assertRegex(name, r'^changes-\d{4}-\d\d-\d\d-\d{6}\.csv$')
        with open(os.path.join(self.dir, lists[0]), 'rb') as f:
            self.assertGreater(f.read().count(b'\r\n'), 100)  # the first night renewed keys
        log = self.log()
        self.assertEqual(len(log), 2, log)
        today = time.strftime('%Y-%m-%d')
        for line in log:
            self.assertRegex(line, r'^\d{4}-\d\d-\d\d tamrix: 300 records, .*; ran to the end$')
        self.assertTrue(log[-1].startswith(today), log)
        with open(os.path.join(self.dir, 'screen.txt'), encoding='utf-8') as f:
            self.assertEqual(len(f.read().split('\n')), 26)

    def test_a_failed_night_mails_its_lines_and_status(self):
        # The drive variable left out of the line.
        result = self.run_line(self.night, drop=['TAMRIX_DRIVE_C=/srv/dos/c '])
        out = result.stdout.decode()
        self.assertEqual(result.stderr, b'')
        self.assertTrue(out.startswith('tamrix: status 1\n'), out)
        self.assertIn('set TAMRIX_DRIVE_C', out)
        self.assertIn('set TAMRIX_DRIVE_C', self.log()[-1])
        self.assertRegex(self.log()[-1], r'^\d{4}-\d\d-\d\d tamrix: ')

    def test_a_night_with_a_warning_mails_its_lines(self):
        # A program that ends with status 0 but warns, as a run that found
        # no ALLFILES.DAT and created it empty does.
        warning = 'tamrix: warning: ALLFILES.DAT was missing; created it empty as /x/ALLFILES.DAT'
        report = 'tamrix: 0 records, 0 in use, 0 changed, 0 kept; ran to the end'
        program = os.path.join(self.home.name, 'warns')
        with open(program, 'w') as f:
            f.write("#!/bin/sh\necho '%s' >&2\necho '%s' >&2\n" % (report, warning))
        os.chmod(program, 0o755)
        result = self.run_line(self.night, binary=program)
        self.assertEqual(result.stderr, b'')
        self.assertEqual(result.stdout.decode().splitlines(),
                         ['tamrix: status 0', report, warning])

    def test_a_night_with_notices_alone_mails_nothing(self):
        rejects = os.path.join(self.demo.root, 'WC', 'BADKEYS.LST')
        with open(rejects, 'rb') as f:
            data = f.read()
        with open(rejects, 'wb') as f:
            f.write(data.replace(b'\r\n', b'\n'))
        result = self.run_line(self.night)
        self.assertEqual((result.stdout, result.stderr), (b'', b''))
        log = self.log()
        self.assertTrue(any('notice:' in line for line in log), log)

    def test_the_manual_page_gives_the_same_lines(self):
        self.assertEqual(manual_crontab_lines(), [self.night, self.clean])

    def test_old_lists_are_removed(self):
        old = os.path.join(self.dir, 'changes-2026-01-01-033000.csv')
        new = os.path.join(self.dir, 'changes-2026-02-20-033000.csv')
        other = os.path.join(self.dir, 'notes.csv')
        for path in (old, new, other):
            with open(path, 'w') as f:
                f.write('x\n')
        month_ago = time.time() - 31 * 86400
        os.utime(old, (month_ago, month_ago))
        os.utime(other, (month_ago, month_ago))
        result = self.run_line(self.clean)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b'', b''))
        self.assertEqual(sorted(os.listdir(self.dir)), ['changes-2026-02-20-033000.csv',
                                                        'notes.csv'])


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
