#!/usr/bin/env python3
"""Runs kestrova-run once per kind of JSON document (a run, a refused run, a rate search,
a sweep, a preflight, a comparison of saved runs, how long a ring holds, watched and
replayed) and validates each against docs/runner-json.schema.json with
python3-jsonschema (Draft 2020-12), checking as well that the document names the exit
status the process ended with and the command line it was given. Documents that break
the contract (no format version, another version, a key where none may be) must fail.

Usage: validate_runner_json.py KESTROVA_RUN SCHEMA
Exit 0 when all hold, 1 when one does not, 77 (skipped) when the validator is missing
(a development machine; scripts/install-deps.sh installs it, and CI runs it)."""

import copy
import os
import json
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed: skipped (scripts/install-deps.sh installs it)")
    sys.exit(77)


def main():
    runner, schema_path = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    documents_dir = os.path.join(here, "documents")
    gaps_dir = os.path.join(here, "gaps")
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    with tempfile.TemporaryDirectory() as folder:
        data = "--FileName=%s/run.dat" % folder
        cases = [
            ("run", 0, ["--buffers=20", "--SampleNumber=1000", "--SamplingRate=100000",
                        "--DisableDiskStream=0"]),
            ("run", 0, ["--buffers=20", "--SampleNumber=100", "--DisableDataAcquisition=1"]),
            # Above the built-in device's 1 MS/s: the start is refused, exit status 2.
            ("run", 2, ["--buffers=20", "--SampleNumber=1000", "--SamplingRate=2000000"]),
            ("search", 0, ["--find-max-rate", "--buffers=5", "--confirm=0.3",
                           "--SampleNumber=1000"]),
            ("sweep", 0, ["--sweep=1000", "--buffers=3"]),
            ("preflight", 0, ["--preflight"]),
            ("compare", 0, ["--compare", documents_dir + "/run-a.json",
                            documents_dir + "/run-b.json"]),
            ("hold", 0, ["--hold=1h", "--replay=" + gaps_dir + "/small.gaps", "--seconds=4.5"]),
            # A short watch of this machine: a tail is fitted where it stalled often enough,
            # else the runner says none could be (exit 1); the document holds either way.
            ("hold", (0, 1), ["--hold=1h", "--seconds=3", "--SamplingRate=100000",
                              "--SampleNumber=100"]),
        ]
        documents = []
        for kind, status, arguments in cases:
            arguments = [data] + arguments + ["--json"]
            done = subprocess.run([runner] + arguments, capture_output=True, text=True,
                                  timeout=240)
            name = " ".join(arguments[1:])
            allowed = status if isinstance(status, tuple) else (status,)
            if done.returncode not in allowed:
                failures.append("%s: exit %d, expected %d (%s)"
                                % (name, done.returncode, status, done.stderr.strip()))
                continue
            try:
                document = json.loads(done.stdout)
            except ValueError as error:
                failures.append("%s: not JSON: %s" % (name, error))
                continue
            for error in validator.iter_errors(document):
                failures.append("%s: %s at %s" % (name, error.message, list(error.absolute_path)))
            expected = {"kind": kind, "exitStatus": done.returncode,
                        "commandLine": ["kestrova-run"] + arguments}
            for key, value in expected.items():
                if document.get(key) != value:
                    failures.append("%s: %s is %r, expected %r"
                                    % (name, key, document.get(key), value))
            documents.append(document)

        # A saved run of another format version is refused in one line, exit 2.
        done = subprocess.run([runner, "--compare", documents_dir + "/run-a.json",
                               documents_dir + "/version-1.json"],
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 2 or "no format version" not in done.stderr or done.stdout:
            failures.append("--compare of a document without a format version: exit %d, %r"
                            % (done.returncode, done.stderr))

        # The schema refuses what breaks the contract.
        if documents:
            broken = []
            for change in (lambda d: d.pop("formatVersion"),
                           lambda d: d.update(formatVersion=1),
                           lambda d: d.update(exitStatus="0"),
                           lambda d: d["settings"].update(Unknown=1)):
                document = copy.deepcopy(documents[0])
                change(document)
                broken.append(document)
            search = next((d for d in documents if d["kind"] == "search"), None)
            if search is not None:
                search = copy.deepcopy(search)
                search["search"]["trials"][0]["extra"] = True
                broken.append(search)
            for number, document in enumerate(broken):
                if validator.is_valid(document):
                    failures.append("broken document %d passed the schema" % number)

    for failure in failures:
        print(failure)
    print("%d documents validated, %d failures" % (len(documents), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
