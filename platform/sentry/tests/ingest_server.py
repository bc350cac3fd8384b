#!/usr/bin/python3
"""A loopback stand-in for the Sentry ingestion service.

Every request is parsed strictly as an envelope and recorded as one JSON file
in the record folder (binary payloads beside it), including what was wrong
with it.
"""
import argparse
import json
import os
import re
import sys
import threading
import time

import loopback_http

ENVELOPE_PATH = re.compile(r"^(?:https?://[^/]+)?(?P<prefix>/.*)?/api/(?P<project>\d+)/envelope/$")


def parse_auth(value):
    if value is None or not value.startswith("Sentry "):
        return None
    fields = {}
    for part in value[len("Sentry "):].split(","):
        key, sep, val = part.strip().partition("=")
        if not sep:
            return None
        fields[key] = val
    return fields


def parse_envelope(body, errors):
    """Splits an envelope into its header and items, noting every fault."""
    header_end = body.find(b"\n")
    if header_end < 0:
        errors.append("no envelope header line")
        return None, []
    try:
        header = json.loads(body[:header_end])
    except ValueError as e:
        errors.append(f"envelope header is not JSON: {e}")
        return None, []
    items = []
    at = header_end + 1
    while at < len(body):
        line_end = body.find(b"\n", at)
        if line_end < 0:
            errors.append("item header without newline")
            break
        try:
            item_header = json.loads(body[at:line_end])
        except ValueError as e:
            errors.append(f"item header is not JSON: {e}")
            break
        at = line_end + 1
        if "length" in item_header:
            length = item_header["length"]
            payload = body[at:at + length]
            if len(payload) != length:
                errors.append(f"item of type {item_header.get('type')} is cut short")
            at += length
            if at < len(body):
                if body[at:at + 1] != b"\n":
                    errors.append(f"item of type {item_header.get('type')} is longer than its length")
                at += 1
        else:
            payload_end = body.find(b"\n", at)
            payload_end = len(body) if payload_end < 0 else payload_end
            payload = body[at:payload_end]
            at = payload_end + 1
        items.append((item_header, payload))
    return header, items


class Recorder:
    def __init__(self, folder, responses, delay):
        self.folder = folder
        self.responses = responses
        self.delay = delay
        self.count = 0
        self.lock = threading.Lock()

    def next(self):
        with self.lock:
            index = self.count
            self.count += 1
        response = self.responses[min(index, len(self.responses) - 1)]
        return index, response

    def store(self, index, record, payloads):
        for name, data in payloads:
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        path = os.path.join(self.folder, f"{index:04d}.json")
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)


def make_handler(recorder):
    class Handler(loopback_http.QuietHandler):
        def do_POST(self):
            index, response = recorder.next()
            if recorder.delay:
                time.sleep(recorder.delay)
            errors = []
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            match = ENVELOPE_PATH.match(self.path)
            if not match:
                errors.append(f"not an envelope path: {self.path}")
            auth_raw = self.headers.get("X-Sentry-Auth")
            auth = parse_auth(auth_raw)
            if auth is None:
                errors.append("missing or malformed X-Sentry-Auth")
            content_type = self.headers.get("Content-Type")
            if content_type != "application/x-sentry-envelope":
                errors.append(f"unexpected content type {content_type}")
            header, items = parse_envelope(body, errors)
            record_items = []
            payloads = []
            for n, (item_header, payload) in enumerate(items):
                entry = {"header": item_header}
                if item_header.get("type") in ("event", "session"):
                    try:
                        entry["json"] = json.loads(payload)
                    except ValueError as e:
                        errors.append(f"{item_header.get('type')} payload is not JSON: {e}")
                else:
                    name = f"{index:04d}-{n}.bin"
                    payloads.append((name, payload))
                    entry["file"] = name
                record_items.append(entry)
            record = {
                "path": self.path,
                "project": match.group("project") if match else None,
                "auth": auth,
                "auth_raw": auth_raw,
                "header": header,
                "items": record_items,
                "errors": errors,
                "status": response["status"],
            }
            recorder.store(index, record, payloads)
            status = 400 if errors else response["status"]
            reply = b"{}"
            self.send_response(status)
            if "retry_after" in response:
                self.send_header("Retry-After", str(response["retry_after"]))
            if "rate_limits" in response:
                self.send_header("X-Sentry-Rate-Limits", response["rate_limits"])
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

    return Handler


def parse_response(text):
    """"200", "429,retry-after=2" or "200,rate-limits=60:error:key, 5::org" (which takes the rest)."""
    status, _, rest = text.partition(",")
    response = {"status": int(status)}
    while rest:
        if rest.startswith("rate-limits="):
            response["rate_limits"] = rest[len("rate-limits="):]
            break
        option, _, rest = rest.partition(",")
        if option.startswith("retry-after="):
            response["retry_after"] = option[len("retry-after="):]
    return response


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--respond", action="append", default=[],
                        help="responses in order; the last one repeats")
    parser.add_argument("--delay", type=float, default=0.0, help="seconds before answering")
    parser.add_argument("--tls-cert", help="serve HTTPS with this PEM certificate and key")
    args = parser.parse_args()
    responses = [parse_response(r) for r in args.respond] or [{"status": 200}]
    loopback_http.serve(make_handler(Recorder(args.record, responses, args.delay)), args.tls_cert)


if __name__ == "__main__":
    sys.exit(main())
