# SPDX-License-Identifier: LGPL-2.1-or-later
"""The first real server: SOGo, in the root $ORVMAIL_SERVER_ROOT_SOGO."""

import os
import shutil

import ways
from realserver import HERE, NoServer, PATH, RealServer

DOMAIN = "example.test"


class SogoServer(RealServer):
    ways = ways.SOGO

    def __init__(self, place):
        root = os.environ.get("ORVMAIL_SERVER_ROOT_SOGO", "")
        if not os.access(f"{root}/usr/sbin/sogod", os.X_OK):
            raise NoServer("there is no server root; ./dev test --server makes it")
        super().__init__(place, root, "sogo", HERE / "server")

    def exchanges(self):
        return (self.data / "log/groupware").read_text(errors="replace")

    def forget_devices(self):
        shutil.rmtree(self.data / "db")

    # --- configuration; paths are those inside

    def _mounts(self):
        return ["--ro-bind", str(self.data / "groupware.conf"), "/etc/sogo/sogo.conf"]

    def _configure(self):
        for name, text in (("db.sql", self._database()), ("dovecot.conf", self._imap()),
                           ("groupware.conf", self._groupware()), ("nginx.conf", self._http())):
            (self.data / name).write_text(text)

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
  executable = script-login /run/server --track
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
