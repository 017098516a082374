#!/usr/bin/env python3
"""scripts/install into a temporary HOME and prefix: the manifests name the installed
quorvex-native, which finds its module and texts beside it and answers; the plug-in link and
the Firefox package are there. scripts/uninstall then leaves nothing behind.

usage: install_uninstall.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile

source, build, work = sys.argv[1:4]
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


shutil.rmtree(work, ignore_errors=True)
home, prefix = os.path.join(work, "home"), os.path.join(work, "prefix")
os.makedirs(home)
environment = dict(os.environ, HOME=home, QUORVEX_BUILD_DIR=build)
subprocess.run([os.path.join(source, "scripts", "install"), "--no-build", "--prefix", prefix],
               env=environment, check=True, stdout=subprocess.DEVNULL)

host = os.path.join(prefix, "lib", "quorvex", "quorvex-native")
manifests = {
    ".config/chromium/NativeMessagingHosts/quorvex.native.json": "allowed_origins",
    ".config/google-chrome/NativeMessagingHosts/quorvex.native.json": "allowed_origins",
    ".mozilla/native-messaging-hosts/quorvex.native.json": "allowed_extensions",
}
for name, allowed in manifests.items():
    with open(os.path.join(home, name)) as file:
        manifest = json.load(file)
    check(manifest["name"] == "quorvex.native" and manifest["path"] == host and manifest[allowed],
          "manifest " + name)
plugin = os.path.join(home, ".mozilla", "plugins", "npquorvex.so")
check(os.path.realpath(plugin) == os.path.join(prefix, "lib", "quorvex", "npquorvex.so"),
      "the plug-in link in ~/.mozilla/plugins")
check(os.path.isfile(os.path.join(prefix, "lib", "quorvex", "quorvex-gtk.so")),
      "the GTK window module beside the plug-in")
with zipfile.ZipFile(os.path.join(prefix, "share", "quorvex", "quorvex.xpi")) as xpi:
    check("manifest.json" in xpi.namelist() and "page-api.js" in xpi.namelist(),
          "the Firefox package holds the extension at its top")
check(os.path.isfile(os.path.join(prefix, "share", "quorvex", "extension", "manifest.json")),
      "the unpacked extension")

# The installed host, started as a browser starts it, loads the installed module.
request = json.dumps({"id": 1, "op": "open", "origin": "https://shop.example"}).encode()
answer = subprocess.run([host, "chrome-extension://lmiodkiiaagnhbhbgeiaggcbmgfibodm/"],
                        input=struct.pack("=I", len(request)) + request + struct.pack("=I", 2) + b"[]",
                        capture_output=True, env=dict(environment, QUORVEX_KEYSTORE=os.path.join(work, "keys")))
replies, data = [], answer.stdout
while len(data) >= 4:
    (length,) = struct.unpack("=I", data[:4])
    replies.append(json.loads(data[4:4 + length]))
    data = data[4 + length:]
check(answer.returncode == 0 and replies[0].get("result", {}).get("version") == "1.2.27.0",
      "the installed host opens the installed module (%s)" % replies)
check(len(replies) == 2 and replies[1]["error"]["message"].startswith("The request"),
      "the installed host finds its texts")

subprocess.run([os.path.join(source, "scripts", "uninstall"), "--prefix", prefix],
               env=environment, check=True, stdout=subprocess.DEVNULL)
left = [os.path.join(base, name) for base, _, names in os.walk(work) for name in names
        if "quorvex" in os.path.join(base, name)[len(work):].lower()]
check(not left and not os.path.lexists(plugin), "uninstall leaves nothing (%s)" % left)
sys.exit(1 if failures else 0)
