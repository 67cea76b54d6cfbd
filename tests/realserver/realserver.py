# SPDX-License-Identifier: LGPL-2.1-or-later
"""A real groupware server with ActiveSync and IMAP: Debian's packages, on loopback, for one test.

It lives in a Debian root of its own ($ORVMAIL_SERVER_ROOT), which ./dev makes. Its users are alice and
bob, addresses @example.test. Everything that it writes lies in one folder and goes with the test."""

import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
from base64 import b64encode
from pathlib import Path

HERE = Path(__file__).resolve().parent
DOMAIN = "example.test"
PATH = "/Microsoft-Server-ActiveSync"


class NoServer(Exception):
    """The server cannot run on this machine."""


class RealServer:
    """Runs from start() to stop(); may be started again with the mail that it had."""

    def __init__(self, place):
        self.root = os.environ.get("ORVMAIL_SERVER_ROOT", "")
        if not os.access(f"{self.root}/usr/sbin/sogod", os.X_OK):
            raise NoServer("there is no server root; ./dev test --server makes it")
        self.data = Path(place)
        self.passwords = {"alice": "Alice-Passw0rd", "bob": "Bob-Passw0rd"}
        self.process, self.delivered = None, 0
        self.port, self.tls_port, self.imap_port, self.own_port = free_ports(4)

    # --- life

    def start(self, seconds=90):
        for user in self.passwords:
            for name in ("cur", "new", "tmp"):
                (self.data / "mail" / user / name).mkdir(parents=True, exist_ok=True)
        self._configure()
        uid, gid = self._ids()
        # Its own process namespace is no use without its own /proc, which cannot be mounted inside of
        # the build's sandbox.
        command = ["bwrap", "--unshare-user", "--uid", uid, "--gid", gid, "--unshare-ipc",
                   "--die-with-parent", "--clearenv", "--setenv", "PATH", "/usr/sbin:/usr/bin",
                   "--setenv", "HOME", "/srv", "--setenv", "LC_ALL", "C.UTF-8",
                   "--setenv", "ORVMAIL_TEST_PLACE", os.environ.get("ORVMAIL_TEST_PLACE", ""),
                   "--ro-bind", self.root, "/", "--ro-bind", "/proc", "/proc", "--dev", "/dev",
                   "--tmpfs", "/tmp", "--tmpfs", "/run", "--bind", str(self.data), "/srv",
                   "--chdir", "/srv", "--ro-bind", str(self.data / "groupware.conf"),
                   "/etc/sogo/sogo.conf", "--ro-bind", str(HERE / "server"), "/run/sendmail",
                   "/bin/bash", "/run/sendmail"]
        log = open(self.data / "out", "ab")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        start_new_session=True)
        self._await_answer(seconds)

    def stop(self):
        if self.process is None:
            return
        for pid in children_of(self.process.pid) or [self.process.pid]:
            send(pid, signal.SIGTERM)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            send(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.process = None

    def _await_answer(self, seconds):
        deadline = time.monotonic() + seconds
        while not self._answers():
            if self.process.poll() is not None:
                raise NoServer("a service ended: " + self.logs())
            if time.monotonic() > deadline:
                self.stop()
                raise NoServer(f"not ready after {seconds} s: " + self.logs())
            time.sleep(0.1)

    def _answers(self):
        login = b64encode(f"alice:{self.passwords['alice']}".encode()).decode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{PATH}", method="OPTIONS",
                                         headers={"Authorization": "Basic " + login})
        try:
            with urllib.request.urlopen(request, timeout=5) as answer:
                return answer.status == 200
        except (urllib.error.URLError, OSError):
            return False

    def logs(self, most=1500):
        paths = [self.data / "out", *sorted((self.data / "log").glob("*"))]
        return "\n".join(f"--- {path.name}\n{path.read_text(errors='replace')[-most:]}"
                         for path in paths if path.is_file())

    def exchanges(self):
        """Every ActiveSync request and response so far, as XML."""
        return (self.data / "log/groupware").read_text(errors="replace")

    # --- mail

    def deliver(self, user, content, received=None, flags=""):
        """Files a message (bytes) in a user's inbox, received at a time (s since 1970), as new mail or
        with flags (letters as in file names)."""
        self.delivered += 1
        name = f"{time.time_ns() // 1000}.{os.getpid()}_{self.delivered}.test"
        folder = self.data / "mail" / user
        path = folder / "tmp" / name
        path.write_bytes(content.replace(b"\r\n", b"\n"))
        path.chmod(0o666)
        if received is not None:
            os.utime(path, (received, received))
        path.rename(folder / "cur" / f"{name}:2,{flags}" if flags else folder / "new" / name)

    # --- configuration; paths are those inside

    def _ids(self):
        passwd = Path(self.root, "etc/passwd").read_text()
        return re.search(r"^sogo:[^:]*:(\d+):(\d+):", passwd, re.M).groups()

    def _configure(self):
        # SOGo's passwords and the IMAP server's are the same; it logs in there as the user.
        (self.data / "imap.users").write_text(
            "".join(f"{user}:{{PLAIN}}{password}\n" for user, password in self.passwords.items()))
        for name, text in (("db.sql", self._database()), ("dovecot.conf", self._imap()),
                           ("groupware.conf", self._groupware()), ("nginx.conf", self._http())):
            (self.data / name).write_text(text)
        if not (self.data / "tls.crt").exists():
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                            "ec_paramgen_curve:P-256", "-nodes", "-days", "30", "-subj",
                            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                            "-keyout", self.data / "tls.key", "-out", self.data / "tls.crt"],
                           check=True, capture_output=True)
        self.data.chmod(0o777)
        for path in self.data.rglob("*"):
            if path.stat().st_uid == os.getuid():
                path.chmod(0o777 if path.is_dir() else 0o666)

    def _database(self):
        lines = ["CREATE DATABASE IF NOT EXISTS sogo CHARACTER SET utf8mb4;",
                 "CREATE OR REPLACE TABLE sogo.users (c_uid TEXT, c_name TEXT, c_password TEXT,"
                 " c_cn TEXT, displayname TEXT, mail TEXT);"]
        for user, password in self.passwords.items():
            name = f"{user.capitalize()} Example"
            lines.append(f"INSERT INTO sogo.users VALUES ('{user}', '{user}', '{password}',"
                         f" '{name}', '{name}', '{user}@{DOMAIN}');")
        return "\n".join(lines) + "\n"

    def _imap(self):
        return IMAP_CONF % {"port": self.imap_port}

    def _groupware(self):
        return GROUPWARE_CONF % {"port": self.own_port, "imap": self.imap_port, "domain": DOMAIN,
                                 "db": "mysql://sogo:none@localhost:3306/sogo"}

    def _http(self):
        return HTTP_CONF % {"port": self.port, "tls": self.tls_port, "own": self.own_port, "path": PATH}


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    try:
        for each in sockets:
            each.bind(("127.0.0.1", 0))
        return [each.getsockname()[1] for each in sockets]
    finally:
        for each in sockets:
            each.close()


def children_of(pid):
    try:
        return [int(child) for child in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def send(pid, number):
    try:
        os.kill(pid, number)
    except ProcessLookupError:
        pass


# One ordinary user for everything. About "track" see the function of that name; it needs the list
# index to be off.
IMAP_CONF = """\
dovecot_config_version = 2.4.0
dovecot_storage_version = 2.4.0
protocols = imap
listen = 127.0.0.1
base_dir = /run/dovecot
state_dir = /run/dovecot
log_path = /dev/stderr
default_internal_user = sogo
default_internal_group = sogo
default_login_user = sogo
ssl = no
auth_allow_cleartext = yes
auth_username_format = %%{user | username | lower}
passdb passwd-file {
  passwd_file_path = /srv/imap.users
}
userdb static {
}
first_valid_uid = 1
first_valid_gid = 1
mail_uid = sogo
mail_gid = sogo
mail_home = /srv/mail/%%{user}
mail_driver = maildir
mail_path = ~/
mail_max_userip_connections = 100
mailbox_list_index = no
namespace inbox {
  inbox = yes
  separator = /
}
service imap {
  executable = imap track
}
service track {
  executable = script-login /run/sendmail --track
  user = sogo
  unix_listener track {
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
  inet_listener imap {
    port = %(port)d
  }
  inet_listener imaps {
    port = 0
  }
}
"""

# A waiting request occupies a worker, also after its client has gone. The server looks for news every
# 5 s; the intervals are in seconds.
GROUPWARE_CONF = """\
{
  WOPort = "127.0.0.1:%(port)d";
  WOWorkersCount = 8;
  WOPidFile = "/run/sogo.pid";
  WOSendMail = "/run/sendmail";
  SOGoMailingMechanism = sendmail;
  SOGoMemcachedHost = "/run/memcached.sock";
  SOGoProfileURL = "%(db)s/sogo_user_profile";
  OCSFolderInfoURL = "%(db)s/sogo_folder_info";
  OCSSessionsFolderURL = "%(db)s/sogo_sessions_folder";
  OCSAdminURL = "%(db)s/sogo_admin";
  SOGoUserSources = ({
    type = sql; id = users; displayName = Users; viewURL = "%(db)s/users";
    canAuthenticate = YES; isAddressBook = YES;
    userPasswordAlgorithm = plain; LoginFieldNames = (c_uid, mail);
  });
  SOGoMailDomain = %(domain)s;
  SOGoIMAPServer = "imap://127.0.0.1:%(imap)d";
  SOGoSentFolderName = Sent;
  SOGoTrashFolderName = Trash;
  SOGoDraftsFolderName = Drafts;
  SOGoLanguage = English;
  SOGoTimeZone = UTC;
  SOGoMaximumPingInterval = 600;
  SOGoMaximumSyncInterval = 600;
  SOGoInternalSyncInterval = 5;
  SOGoEASSearchInBody = YES;
  SOGoEASDebugEnabled = YES;
}
"""

HTTP_CONF = """\
daemon off;
pid /run/nginx.pid;
events {}
http {
  log_format scheme '$scheme "$request" $status $body_bytes_sent';
  access_log /srv/log/http scheme;
  client_body_temp_path /tmp/body;
  proxy_temp_path /tmp/proxy;
  fastcgi_temp_path /tmp/unused;
  uwsgi_temp_path /tmp/unused;
  scgi_temp_path /tmp/unused;
  client_max_body_size 64m;
  server {
    listen 127.0.0.1:%(port)d;
    listen 127.0.0.1:%(tls)d ssl;
    ssl_certificate /srv/tls.crt;
    ssl_certificate_key /srv/tls.key;
    location = %(path)s {
      proxy_pass http://127.0.0.1:%(own)d/SOGo/Microsoft-Server-ActiveSync;
      proxy_read_timeout 3600;
      proxy_set_header Host $http_host;
    }
  }
}
"""
