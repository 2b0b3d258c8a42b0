"""Small BBS homes for end-to-end runs of the built program, composed here."""

import os
import re
import shlex
import signal
import subprocess
import tempfile
import time
import uuid

RECORD = 297
SLOTS = slice(145, 211)  # positions 146-211, the six key slots


class DemoHome:
    """A demo BBS written by make_demo_bbs under a temporary drive C: (the
    folder `root`), with the bytes of its file database before any run."""

    def __init__(self, bin_dir, records, seed, prefix):
        self.tmp = tempfile.TemporaryDirectory(prefix=prefix)
        self.root = os.path.join(self.tmp.name, 'c')
        subprocess.run([os.path.join(bin_dir, 'make_demo_bbs'), self.root, str(records),
                        str(seed)], check=True, capture_output=True)
        self.database = os.path.join(self.root, 'WC', 'FILEDB', 'ALLFILES.DAT')
        self.old = self.read()

    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
        env.update(WCHOME='C:\\WC', TAMRIX_DRIVE_C=self.root, LANG='C.UTF-8')
        return env

    def read(self):
        with open(self.database, 'rb') as f:
            return f.read()

    def put(self, data):
        with open(self.database, 'r+b') as f:
            f.write(data)

    def cleanup(self):
        self.tmp.cleanup()


def lp(text):
    """A length-prefixed text: one length byte, then the bytes."""
    data = text.encode('latin-1') if isinstance(text, str) else bytes(text)
    return bytes([len(data)]) + data


def config(version='3.90', first='Dana', last='Whitfield', since='1991',
           name='Night Owl', dbdir='', field1020='2 nodes'):
    data = bytearray(1100)
    for position, text in ((1, version), (7, first), (23, last), (39, since),
                           (65, name), (96, dbdir), (1020, field1020)):
        field = lp(text)
        data[position - 1:position - 1 + len(field)] = field
    return bytes(data)


def key_slot(key):
    return bytes([len(key)]) + key.encode('latin-1').ljust(10, b' ')


def record(description='', name='FILE.ZIP', uploader='', keys=(), status=0, filler=0xA5):
    data = bytearray([filler]) * RECORD
    data[0] = status
    for position, text in ((9, name), (49, uploader), (75, description)):
        field = lp(text)
        data[position - 1:position - 1 + len(field)] = field
    for slot in range(1, 7):
        at = SLOTS.start + 11 * (slot - 1)
        if slot <= len(keys):
            data[at:at + 11] = key_slot(keys[slot - 1])
        else:
            data[at] = 0
    return bytes(data)


class Home:
    """A temporary BBS home whose file database lives in the same directory."""

    def __init__(self, records=(), rejects=b'THE\r\nFOR\r\n', cfg=None, tail=b''):
        self.tmp = tempfile.TemporaryDirectory(prefix='tamrix-e2e-')
        self.dir = self.tmp.name
        self.write('MAKEWILD.DAT', cfg if cfg is not None else config(dbdir=self.dir + '/'))
        if rejects is not None:
            self.write('BADKEYS.LST', rejects)
        self.database = os.path.join(self.dir, 'ALLFILES.DAT')
        if records is not None:
            self.write('ALLFILES.DAT', b''.join(records) + tail)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), 'wb') as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), 'rb') as f:
            return f.read()

    def put_database(self, data):
        self.write('ALLFILES.DAT', data)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if k not in ('WCHOME', 'HOMEPATH')}
        env['WCHOME'] = self.dir
        env.update(extra)
        return env

    def cleanup(self):
        self.tmp.cleanup()


_LINKS = {}


def on_path(binary, env):
    """env with PATH led by a directory whose `tamrix` links to binary: a
    shell in a test names the program `tamrix`, wherever the build lies."""
    binary = os.path.abspath(binary)
    if binary not in _LINKS:
        links = tempfile.TemporaryDirectory(prefix='tamrix-bin-')
        os.symlink(binary, os.path.join(links.name, 'tamrix'))
        _LINKS[binary] = links  # removed when the test program ends
    env = dict(env)
    env['PATH'] = _LINKS[binary].name + os.pathsep + env.get('PATH', '/usr/bin:/bin')
    return env


def end(proc):
    """Ends a started process if it still runs (stopped or not), reaps it
    and closes its pipes."""
    if proc.poll() is None:
        proc.kill()
    for stream in (proc.stdin, proc.stdout, proc.stderr):
        if stream is not None:
            try:
                stream.close()
            except OSError:
                pass
    proc.wait()


def marked(mark):
    """The ids of the processes whose environment holds `mark`."""
    pids = []
    for name in os.listdir('/proc'):
        try:
            with open('/proc/%s/environ' % name, 'rb') as f:
                if mark in f.read().split(b'\0'):
                    pids.append(int(name))
        except (OSError, ValueError):
            pass  # not a process, or gone
    return pids


def state(pid):
    """The process's state letter (R, S, T, Z, ...), or None once it is gone."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0]
    except OSError:
        return None


def wait_until(condition, what, timeout=20):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError('timed out waiting for ' + what)
        time.sleep(0.02)


def asleep(pid, samples=5):
    """True when the process sleeps in a poll for several looks in a row."""
    for _ in range(samples):
        try:
            with open('/proc/%d/wchan' % pid) as f:
                wchan = f.read()
        except OSError:
            return False
        if state(pid) != 'S' or 'poll' not in wchan:
            return False
        time.sleep(0.02)
    return True


def run(binary, env, args=(), stdin=subprocess.DEVNULL, timeout=60):
    return subprocess.run([binary, *args], env=env, stdin=stdin, capture_output=True,
                          timeout=timeout)


class Pane:
    """A detached tmux session on a server socket of its own, 80x30 unless
    told otherwise. Every process started in it carries a mark in its
    environment, so that close() ends them all, also those a shell left
    stopped, and removes the socket."""

    def __init__(self, command, env, prefix='tamrix-test-', size=(80, 30)):
        self.socket = prefix + uuid.uuid4().hex[:12]
        self.mark = 'TAMRIX_TEST_PANE=' + self.socket
        self.path = os.path.join(os.environ.get('TMUX_TMPDIR') or '/tmp', 'tmux-%d' % os.getuid(),
                                 self.socket)
        exports = ' '.join('%s=%s' % (k, shlex.quote(v)) for k, v in env.items())
        try:
            self.tmux('new-session', '-d', '-x', str(size[0]), '-y', str(size[1]),
                      'env -i %s %s sh -c %s' % (self.mark, exports, shlex.quote(command)))
        except BaseException:
            self.close()
            raise

    def tmux(self, *args):
        return subprocess.run(['tmux', '-L', self.socket, '-f', '/dev/null', *args],
                              capture_output=True, timeout=30, check=True).stdout

    def keys(self, *keys):
        self.tmux('send-keys', '-t', '0', *keys)

    def capture(self, escapes=False):
        args = ['capture-pane', '-p', '-t', '0'] + (['-e'] if escapes else [])
        return self.tmux(*args).decode('utf-8')

    def wait_for(self, pattern, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self.capture()
            if re.search(pattern, text):
                return text
            time.sleep(0.05)
        raise AssertionError('timed out waiting for %r in:\n%s' % (pattern, self.capture()))

    def pid(self):
        """The id of the Tamrix process of the pane, once it runs."""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for pid in marked(self.mark.encode()):
                try:
                    with open('/proc/%d/comm' % pid) as f:
                        if f.read().strip() == 'tamrix':
                            return pid
                except OSError:
                    pass
            time.sleep(0.02)
        raise AssertionError('no tamrix runs in the pane')

    def close(self):
        subprocess.run(['tmux', '-L', self.socket, '-f', '/dev/null', 'kill-server'],
                       capture_output=True, timeout=30)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            left = marked(self.mark.encode())  # a process that has ended shows none
            if not left:
                break
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(0.02)
        try:  # tmux leaves its socket behind
            os.remove(self.path)
        except FileNotFoundError:
            pass
