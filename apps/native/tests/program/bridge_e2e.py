#!/usr/bin/env python3
"""The real program, built with the bridge-check page, in a real window: each
command's answer as the page received it, reported to a server run here.

Run inside a network namespace of its own (unshare -rn): the page reports to a
fixed port, which is free there whatever else runs on the machine."""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REPORT_PORT = 47615  # the port in the page's checks.js
LIMIT = 240  # seconds for each wait; a loaded machine starts WebKit slowly

EXPECTED = {
    'share_available': {'ok': True, 'value': True},
    'is_external_hosting_enabled': {'ok': True, 'value': True},
    'windows_passkey_capabilities': {
        'ok': True,
        'value': {'apiVersion': 8, 'authentication': True, 'prf': True, 'registration': True, 'windows': True},
    },
    'windows_passkey_register': {'ok': False, 'value': 'missing rp.id'},
    'windows_passkey_authenticate': {'ok': False, 'value': 'missing rpId'},
    'save_text_file without a name': {
        'ok': False, 'value': 'command save_text_file is missing its argument `defaultName`'},
    'save_text_file cancelled': {'ok': True, 'value': False},
    'name in another case': {'ok': False, 'value': 'Command Share_available not found'},
    'refused plug-in command': {'ok': False, 'value': 'Command plugin:os|platform not allowed by ACL'},
    'event round trip': {
        'ok': True,
        'value': {'event': 'bridge-check/round-trip',
                  'payload': {'text': 'über ✓', 'numbers': [1, -2, 3.5]}, 'numbered': True},
    },
}


class Reports:
    def __init__(self):
        self._changed = threading.Condition()
        self.outcomes = {}
        self.repeated = []

    def add(self, report):
        with self._changed:
            check = report.pop('check', None)
            if check in self.outcomes:
                self.repeated.append(check)
            self.outcomes[check] = report
            self._changed.notify_all()

    def wait_for(self, condition, seconds):
        with self._changed:
            return self._changed.wait_for(lambda: condition(self.outcomes), seconds)


def serve(reports):
    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
            self.send_response(204)
            self.send_header('Access-Control-Allow-Origin', '*')
            self.end_headers()
            try:
                reports.add(json.loads(body))
            except ValueError:
                reports.add({'check': 'unreadable report', 'ok': False, 'value': body.decode(errors='replace')})

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(('127.0.0.1', REPORT_PORT), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def xdotool(*args):
    run = subprocess.run(['xdotool', *args], capture_output=True, text=True)
    return run.stdout.split() if run.returncode == 0 else []


def is_file_dialog(window):
    role = subprocess.run(['xprop', '-id', window, 'WM_WINDOW_ROLE'], capture_output=True, text=True).stdout
    return '"GtkFileChooserDialog"' in role


def cancel_save_dialog(reports, child):
    """Escape in the program's file dialog until the page reports the cancel:
    the first key may reach the dialog before it takes keys."""
    def cancelled():
        for dialog in filter(is_file_dialog, xdotool('search', '--onlyvisible', '--class', 'tessavondri')):
            xdotool('windowfocus', '--sync', dialog)
            xdotool('key', '--window', dialog, 'Escape')
        return reports.wait_for(lambda got: 'save_text_file cancelled' in got, 1)
    return wait_until(lambda: child.poll() is not None or cancelled(), LIMIT) and child.poll() is None


def main():
    program = sys.argv[1]
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    reports = Reports()
    server = serve(reports)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        env = dict(os.environ, HOME=scratch, XDG_DATA_HOME=f'{scratch}/data', XDG_CACHE_HOME=f'{scratch}/cache',
                   XDG_CONFIG_HOME=f'{scratch}/config', NO_AT_BRIDGE='1', GTK_USE_PORTAL='0',
                   GSETTINGS_BACKEND='memory', MESA_SHADER_CACHE_DISABLE='true')
        with open(f'{scratch}/stderr', 'w+') as stderr:
            child = subprocess.Popen([program], env=env, stderr=stderr)
            try:
                if not cancel_save_dialog(reports, child):
                    failures.append('the save dialog was not shown or could not be cancelled')
                if not reports.wait_for(lambda got: EXPECTED.keys() <= got.keys(), LIMIT):
                    failures.append('no report of: ' + ', '.join(sorted(EXPECTED.keys() - reports.outcomes.keys())))
                if child.poll() is not None:
                    failures.append(f'the program ended with status {child.returncode}')
            finally:
                if child.poll() is None:
                    child.terminate()
                child.wait(timeout=60)
                server.shutdown()
            stderr.seek(0)
            diagnostics = stderr.read()

    for check, outcome in sorted(reports.outcomes.items()):
        if check in EXPECTED and outcome != EXPECTED[check]:
            failures.append(f'{check}: got {json.dumps(outcome)}, want {json.dumps(EXPECTED[check])}')
        elif check not in EXPECTED:
            failures.append(f'unexpected report {check}: {json.dumps(outcome)}')
    failures += [f'{check} was reported more than once' for check in reports.repeated]
    if failures:
        print('FAIL: ' + '\nFAIL: '.join(failures), file=sys.stderr)
        print('program diagnostics:\n' + diagnostics, file=sys.stderr)
        return 1
    print('bridge end to end: ok')
    return 0


if __name__ == '__main__':
    sys.exit(main())
