#!/usr/bin/env python3
"""Runs a command while the test timestamp authority (tsa.py) listens on free ports.

    with_tsa.py --pki DIR [--time DATETIME] [--log FILE] -- COMMAND [ARG...]

The command gets QUORVEX_TEST_TSA (http://127.0.0.1:P), QUORVEX_TEST_TSA_HTTPS and
QUORVEX_TEST_TSA_UNTRUSTED (https://127.0.0.1:Q, https://127.0.0.1:R) in its environment;
append the answer's name as the path (.../granted). QUORVEX_TEST_TSA_LOG names the
authority's request log (--log, or a file in a temporary folder removed afterwards). The authority is stopped when the
command ends, whatever its outcome; the command's exit status is passed on.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pki", required=True)
    parser.add_argument("--time")
    parser.add_argument("--log")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    # The authority signs with the test certificate authority: make it when it is missing
    # (scripts/pki does nothing when it is there and waits for a concurrent run).
    if not os.path.exists(os.path.join(args.pki, ".done")):
        subprocess.run([os.path.join(HERE, "..", "..", "scripts", "pki"), args.pki], check=True)
    tsa = [sys.executable, os.path.join(HERE, "tsa.py"), "--pki", args.pki,
           "--http", "0", "--https", "0", "--https-untrusted", "0"]
    if args.time:
        tsa += ["--time", args.time]
    scratch = None
    log = args.log
    if not log:
        scratch = tempfile.mkdtemp(prefix="quorvex-tsa-log-")
        log = os.path.join(scratch, "requests.log")
    tsa += ["--log", log]
    authority = subprocess.Popen(tsa, stdout=subprocess.PIPE, text=True)
    try:
        line = authority.stdout.readline()
        if not line:
            print("with_tsa: the timestamp authority did not start", file=sys.stderr)
            return 2
        ports = json.loads(line)
        env = dict(os.environ)
        env["QUORVEX_TEST_TSA"] = "http://127.0.0.1:%d" % ports["http"]
        env["QUORVEX_TEST_TSA_HTTPS"] = "https://127.0.0.1:%d" % ports["https"]
        env["QUORVEX_TEST_TSA_UNTRUSTED"] = "https://127.0.0.1:%d" % ports["https_untrusted"]
        env["QUORVEX_TEST_TSA_LOG"] = log
        return subprocess.call(command, env=env)
    finally:
        authority.terminate()
        try:
            authority.wait(timeout=10)
        except subprocess.TimeoutExpired:
            authority.kill()
            authority.wait()
        if scratch:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
