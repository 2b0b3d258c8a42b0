#!/usr/bin/env python3
"""Runs the POSIX build and the Windows build (under wine) on the same homes.

Usage: compare.py POSIX_TAMRIX WINDOWS_TAMRIX_EXE MAKE_DEMO_BBS WORK_DIR

Each home is written afresh at the same place for each build and named with
Z:\\ paths, which mean the same directory on both: wine maps drive Z: to /,
and the POSIX build is given TAMRIX_DRIVE_Z=/. Both builds run headless with
their keys from a file (--keys-from-stdin). The exit statuses, the screen
dumps, the report lines and every byte of every file left in the home must be
identical. Exits 1 on any difference.
"""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import fixture  # noqa: E402

POSIX, WINDOWS, MAKE_DEMO, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
WINE = shutil.which('wine') or shutil.which('wine64')
# The first start of wine may create its prefix, which takes a while once.
FIRST_TIMEOUT = 300
TIMEOUT = 120


def dos(path, drive='Z'):
    """The path as a DOS path on drive Z:, which is / on both builds."""
    return drive + ':' + os.path.abspath(path).replace('/', '\\')


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def set_field(config, position, text):
    """Replaces the length-prefixed text at a byte position (from 1)."""
    data = bytearray(config)
    field = fixture.lp(text)
    data[position - 1:position - 1 + 32] = b'\0' * 32
    data[position - 1:position - 1 + len(field)] = field
    return bytes(data)


# Homes. Each builder writes its home under `root` and returns the value of
# WCHOME, the arguments and the keys, and for a DOSBox home the folder of C:.

def demo(records, keys=b'', args=()):
    def build(root):
        subprocess.run([MAKE_DEMO, root, str(records), '1994'], check=True)
        home = os.path.join(root, 'WC')
        path = os.path.join(home, 'MAKEWILD.DAT')
        with open(path, 'rb') as f:
            config = f.read()
        write(path, set_field(config, 96, dos(os.path.join(home, 'FILEDB')) + '\\'))
        return dos(home), list(args), keys
    return build


def dosbox(records):
    """A home as DOSBox keeps it after `mount c ROOT/DOSBOX`: WCHOME=C:\\WC and
    the database in C:\\WC\\FILEDB\\, both on drive C:, which TAMRIX_DRIVE_C maps."""
    def build(root):
        folder = os.path.join(root, 'DOSBOX')
        subprocess.run([MAKE_DEMO, folder, str(records), '1994'], check=True)
        return 'C:\\WC', [], b'', folder
    return build


def fixture_records():
    return [
        fixture.record('Hello, world - (rev. 2.1) a first Pascal tutorial', name='HELLO.ZIP',
                       uploader='ANNA LEE', keys=('OLD', 'KEYS')),
        fixture.record('THE best 486 game FOR VGA; 100% fun, 0% bugs!', name='GAME.ARJ'),
        fixture.record(b'Caf\x82 menu \x84\x94\x81 \xc4\xcd\xb3 boxes & \x01\x02 faces',
                       name=b'CAF\x90.ZIP', uploader=b'J\x94RG M\x9aLLER'),
        fixture.record('not in use, never touched', status=1, keys=('STAYS',)),
        fixture.record('repeat repeat REPEAT words words 1E39 1E-50 -32768% Sound-Blaster',
                       keys=('A', 'B', 'C', 'D', 'E', 'F')),
        fixture.record('\x1b[2J\x1b[31mRED\x07 escape bytes in a description'),
        fixture.record('supercalifragilistic extraordinarily long words here'),
    ]


def handmade(args=(), keys=b'', version='3.90', rejects=b'THE\r\nFOR\r\nfun\r\n*\r\nWORDS\r\n',
             database=True, empty_config=False):
    def build(root):
        home = os.path.join(root, 'Home')
        # The database in a directory whose name holds a code page 437 byte
        # (0x90, E acute), spelt in lower case in the configuration.
        files = os.path.join(root, 'Fil\u00c9s')
        os.makedirs(files)
        dbdir = dos(root).lower().encode('ascii') + b'\\fil\x90s\\'
        config = b'' if empty_config else fixture.config(version=version, dbdir=dbdir)
        write(os.path.join(home, 'MAKEWILD.DAT'), config)
        if rejects is not None:
            write(os.path.join(home, 'BADKEYS.LST'), rejects)
        if database:
            write(os.path.join(files, 'AllFiles.Dat'),
                  b''.join(fixture_records()) + b'\xa5' * 100)
        return dos(home).lower() + '\\', list(args), keys
    return build


DEMO_DB = os.path.join('WC', 'FILEDB', 'ALLFILES.DAT')
HOME_DB = os.path.join('Fil\u00c9s', 'AllFiles.Dat')
HOME_CONFIG = os.path.join('Home', 'MAKEWILD.DAT')

# Name, home, and the files that a run changes, creates or deletes there (the
# same on both builds, or the comparison would prove little).
CASES = [
    ('demo BBS, 3000 files', demo(3000), [DEMO_DB]),
    ('demo BBS, pause and stop from keys', demo(300, keys=b'xP\x1bOPq\x1b[A\xc3\xa9 '),
     [DEMO_DB]),
    ('demo BBS, dry run', demo(300, args=['--dry-run']), []),
    ('DOSBox home on drive C:', dosbox(300), [os.path.join('DOSBOX', DEMO_DB)]),
    ('fixture home', handmade(), [HOME_DB]),
    ('fixture home, Space after record 2', handmade(keys=b'a '), [HOME_DB]),
    ('fixture home, dry run', handmade(args=['--dry-run']), []),
    ('missing ALLFILES.DAT is created', handmade(database=False),
     [os.path.join('Fil\u00c9s', 'ALLFILES.DAT')]),
    ('version refusal', handmade(version='4.10'), []),
    ('missing BADKEYS.LST', handmade(rejects=None), []),
    ('empty MAKEWILD.DAT', handmade(empty_config=True), [HOME_CONFIG]),
    # A host path with a letter beyond ASCII names the same file on both
    # (Windows reads its command line as wide text).
    ('change list named w\u00e9.csv', handmade(args=['--changes', 'w\u00e9.csv']),
     [HOME_DB, 'w\u00e9.csv']),
]


def snapshot(root):
    """Every file under root, by relative path, with its bytes."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, 'rb') as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def report_lines(stderr):
    """The closing report: the one stderr line that both builds word alike."""
    return [line for line in stderr.split(b'\n') if b' records, ' in line]


def run(build, windows, timeout):
    root = os.path.join(WORK, 'home')
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    wchome, args, keys, *drive_c = build(root)
    before = snapshot(root)
    keys_path = os.path.join(WORK, 'keys')
    write(keys_path, keys)
    env = {k: v for k, v in os.environ.items()
           if k not in ('WCHOME', 'HOMEPATH') and not k.startswith('TAMRIX_DRIVE_')}
    env['WCHOME'] = wchome
    if drive_c:
        env['TAMRIX_DRIVE_C'] = dos(drive_c[0]) if windows else drive_c[0]
    if windows:
        env['WINEDEBUG'] = '-all'
        command = [WINE, WINDOWS]
    else:
        env['TAMRIX_DRIVE_Z'] = '/'
        command = [POSIX]
    # Output to files, not pipes: wine's helper processes inherit the
    # handles and would hold a pipe open after the run has ended.
    out_path = os.path.join(WORK, 'stdout')
    err_path = os.path.join(WORK, 'stderr')
    with open(keys_path, 'rb') as stdin, open(out_path, 'wb') as out, open(err_path, 'wb') as err:
        # In the home, where a relative host path (a change list) goes.
        result = subprocess.run(command + ['--keys-from-stdin'] + args, stdin=stdin, stdout=out,
                                stderr=err, env=env, timeout=timeout, cwd=root)
    with open(out_path, 'rb') as out, open(err_path, 'rb') as err:
        stdout, stderr = out.read(), err.read()
    after = snapshot(root)
    changed = sorted(name for name in set(before) | set(after)
                     if before.get(name) != after.get(name))
    return {
        'exit status': result.returncode,
        'screen dump': stdout,
        'report': report_lines(stderr),
        'files': after,
        'changed': changed,
    }, stderr


def describe(value):
    if isinstance(value, dict):
        return {name: '%d bytes' % len(data) for name, data in sorted(value.items())}
    if isinstance(value, bytes):
        return value.decode('utf-8', 'replace')
    return value


def main():
    if WINE is None:
        print('compare: wine is not installed', file=sys.stderr)
        return 1
    os.makedirs(WORK, exist_ok=True)
    quiet = dict(os.environ, WINEDEBUG='-all')
    # The first start of wine may create its prefix: allow for it once.
    subprocess.run([WINE, WINDOWS, '--version'], env=quiet, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=FIRST_TIMEOUT,
                   check=True)
    failures = 0
    for name, build, changes in CASES:
        posix, posix_err = run(build, False, TIMEOUT)
        windows, windows_err = run(build, True, TIMEOUT)
        different = [key for key in posix if posix[key] != windows[key]]
        if not different and len(posix['screen dump'].split(b'\n')) != 26:
            different = ['screen dump']  # not 25 lines: neither build ran headless
        if not different and posix['changed'] != sorted(changes):
            different = ['changed']  # alike, but not what the run should do
        if different:
            failures += 1
            print('DIFFERENT  %s: %s' % (name, ', '.join(different)))
            for key in different:
                print('  POSIX   %s: %s' % (key, describe(posix[key])))
                print('  Windows %s: %s' % (key, describe(windows[key])))
            print('  POSIX stderr:   %s' % posix_err.decode('utf-8', 'replace').strip())
            print('  Windows stderr: %s' % windows_err.decode('utf-8', 'replace').strip())
        else:
            print('identical  %s (exit %d, %d of %d files changed)' % (
                name, posix['exit status'], len(posix['changed']), len(posix['files'])))
    shutil.rmtree(os.path.join(WORK, 'home'), ignore_errors=True)
    for name in ('keys', 'stdout', 'stderr'):
        os.remove(os.path.join(WORK, name))
    print('compare: %d of %d homes differ' % (failures, len(CASES)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
