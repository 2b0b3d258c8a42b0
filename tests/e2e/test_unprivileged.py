"""The built program as an unprivileged user, where file modes refuse what
root is always allowed. A database directory that may be searched but not
listed (its owner's mode 0311: write and search, no read) keeps the lookup of ALLFILES.DAT in any case from being
done: the run must end through the error exit naming that directory, and
must not create an empty ALLFILES.DAT beside the real allfiles.dat.
"""

import grp
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import fixture  # noqa: E402

BINARY = sys.argv[1]
SETPRIV = shutil.which('setpriv')


def account_exists(user, group):
    try:
        pwd.getpwnam(user)
        grp.getgrnam(group)
    except KeyError:
        return False
    return True


@unittest.skipUnless(SETPRIV and os.geteuid() == 0 and account_exists('nobody', 'nogroup'),
                     'needs setpriv, root and the nobody user to run unprivileged')
class Unprivileged(unittest.TestCase):
    def test_a_database_directory_that_cannot_be_listed(self):
        tmp = tempfile.TemporaryDirectory(prefix='tamrix-e2e-nobody-')
        self.addCleanup(tmp.cleanup)
        # The binary and the home where nobody can reach them.
        os.chmod(tmp.name, 0o755)
        binary = os.path.join(tmp.name, 'tamrix')
        shutil.copyfile(BINARY, binary)
        os.chmod(binary, 0o755)
        home = os.path.join(tmp.name, 'home')
        filedb = os.path.join(home, 'filedb')
        os.mkdir(home, 0o755)
        os.mkdir(filedb)
        files = {
            os.path.join(home, 'MAKEWILD.DAT'): fixture.config(dbdir=home + '/FILEDB/'),
            os.path.join(home, 'BADKEYS.LST'): b'THE\r\n',
            os.path.join(filedb, 'allfiles.dat'): fixture.record('Night owl terminal'),
        }
        for path, data in files.items():
            with open(path, 'wb') as f:
                f.write(data)
            os.chmod(path, 0o644)
        os.chmod(home, 0o755)
        # nobody's own directory, where it could create a file but not list.
        os.chown(filedb, pwd.getpwnam('nobody').pw_uid, grp.getgrnam('nogroup').gr_gid)
        os.chmod(filedb, 0o311)

        env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'LANG': 'C.UTF-8',
               'WCHOME': home}
        result = subprocess.run(
            [SETPRIV, '--reuid=nobody', '--regid=nogroup', '--clear-groups', binary],
            env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

        os.chmod(filedb, 0o755)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(b' ERROR: ', result.stdout)
        self.assertIn(('ALLFILES.DAT: cannot open %s/FILEDB/ALLFILES.DAT: cannot list %s to find '
                       'ALLFILES.DAT: Permission denied' % (home, filedb)).encode(),
                      result.stderr)
        self.assertEqual(os.listdir(filedb), ['allfiles.dat'])
        for path, data in files.items():
            with open(path, 'rb') as f:
                self.assertEqual(f.read(), data, path)


if __name__ == '__main__':
    unittest.main(argv=[sys.argv[0]], verbosity=2)
