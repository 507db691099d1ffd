#!/usr/bin/env python3
"""A mutation fuzzer over host scripts: it changes the bundled samples (numbers, lines, tokens,
bytes), replays each mutant with kvsave of the sanitizer build and sorts what happens:

  crash       kvsave died of a signal
  sanitizer   AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer reported
  hang        kvsave did not end within --timeout seconds
  refused     kvsave wrote a PDF (exit 0) that qpdf, poppler or mupdf will not read

Every finding is kept in the findings folder (the mutant, kvsave's standard error, the PDF).
Not part of the test command; a developer runs it for a number of mutants or for a time:

  tests/fuzz/fuzz_kvsave.py --count 20000 --jobs 6
  tests/fuzz/fuzz_kvsave.py --seconds 600 --kvsave build-asan/bin/kvsave
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Numbers a host gets wrong: limits of the 16- and 32-bit types, powers of two, sizes around
# the library's limits, and values no number should have.
INTERESTING = [
    "0", "1", "-1", "2", "3", "7", "8", "15", "16", "24", "32", "255", "256", "257", "4096",
    "65535", "65536", "65537", "16385", "268435456", "1073741824", "0x40000001", "2147483647",
    "-2147483648", "2147483648", "4294967295", "-65536", "1e8", "1e9", "1e30", "-1e30", "1e308",
    "-1e308", "1e-308", "0.5", "-0.5", "360", "361", "-360", "nan", "inf", "-inf",
]

NUMBER = re.compile(r"(?<![A-Za-z_0-9.])-?(?:0x[0-9A-Fa-f]+|\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)")
WORD = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")

SANITIZER_MARKS = (
    "ERROR: AddressSanitizer",
    "ERROR: LeakSanitizer",
    "runtime error:",
    "UndefinedBehaviorSanitizer",
)


def load_samples(folder):
    samples = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".hs"):
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                samples.append(f.read().splitlines())
    if not samples:
        sys.exit("fuzz_kvsave: no samples (*.hs) in " + folder)
    return samples


class Mutator:
    def __init__(self, samples, rng):
        self.samples = samples
        self.rng = rng
        self.words = sorted({w for lines in samples for line in lines for w in WORD.findall(line)})
        self.all_lines = [line for lines in samples for line in lines if line.strip()]

    def number(self, lines):
        spots = [(i, m) for i, line in enumerate(lines) for m in NUMBER.finditer(line)]
        if not spots:
            return
        i, m = self.rng.choice(spots)
        r = self.rng.random()
        if r < 0.7:
            value = self.rng.choice(INTERESTING)
        elif r < 0.85:
            value = str(self.rng.randint(-(2**31), 2**31 - 1))
        else:
            try:
                value = str(int(m.group(0), 0) * self.rng.choice([2, 16, 256, 65536, -1]))
            except ValueError:
                value = self.rng.choice(INTERESTING)
        lines[i] = lines[i][: m.start()] + value + lines[i][m.end() :]

    def delete(self, lines):
        if lines:
            del lines[self.rng.randrange(len(lines))]

    def duplicate(self, lines):
        if lines:
            i = self.rng.randrange(len(lines))
            for _ in range(self.rng.choice([1, 1, 2, 10])):
                lines.insert(i, lines[i])

    def swap(self, lines):
        if len(lines) > 1:
            i, j = self.rng.randrange(len(lines)), self.rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]

    def splice(self, lines):
        lines.insert(self.rng.randrange(len(lines) + 1), self.rng.choice(self.all_lines))

    def word(self, lines):
        spots = [(i, m) for i, line in enumerate(lines) for m in WORD.finditer(line)]
        if spots:
            i, m = self.rng.choice(spots)
            lines[i] = lines[i][: m.start()] + self.rng.choice(self.words) + lines[i][m.end() :]

    def byte(self, lines):
        if not lines:
            return
        i = self.rng.randrange(len(lines))
        line = lines[i]
        at = self.rng.randrange(len(line) + 1)
        c = chr(self.rng.choice([0x20, 0x22, 0x3A, 0x23, 0x5C, 0x2D, 0x30, 0x39, 0xE9, 0x7F]))
        if self.rng.random() < 0.5 and line:
            lines[i] = line[:at] + c + line[at + 1 :]
        else:
            lines[i] = line[:at] + c + line[at:]

    def truncate(self, lines):
        if lines:
            del lines[self.rng.randrange(len(lines)) :]

    def mutant(self):
        lines = list(self.rng.choice(self.samples))
        operations = [self.number] * 8 + [self.delete, self.duplicate, self.swap, self.splice] * 2 + [
            self.word,
            self.word,
            self.byte,
            self.truncate,
        ]
        for _ in range(self.rng.choice([1, 1, 2, 2, 3, 4, 6])):
            self.rng.choice(operations)(lines)
        return "\n".join(lines) + "\n"


def readers_refuse(pdf, timeout):
    """The first reader that refuses the file, with its words; None when all read it."""
    checks = [
        ("qpdf", ["qpdf", "--check", pdf], lambda rc: rc in (0, 3)),
        ("poppler", ["pdfinfo", pdf], lambda rc: rc == 0),
        ("mupdf", ["mutool", "info", pdf], lambda rc: rc == 0),
    ]
    for name, command, fine in checks:
        try:
            done = subprocess.run(command, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return name + ": no answer within %ds" % timeout
        text = (done.stdout + done.stderr).decode("utf-8", "replace")
        if not fine(done.returncode) or (name == "mupdf" and "error" in text.lower()):
            return "%s (exit %d): %s" % (name, done.returncode, text[-2000:])
    return None


def run_one(args, index, text):
    work = tempfile.mkdtemp(prefix="fz%06d-" % index, dir=args.scratch)
    script = os.path.join(work, "mutant.hs")
    pdf = os.path.join(work, "out.pdf")
    with open(script, "w", encoding="utf-8") as f:
        f.write(text)
    env = dict(os.environ)
    env.update(
        KV_REGISTRY=os.path.join(args.scratch, "registry.reg"),
        KV_COMMON_APPDATA=os.path.join(args.scratch, "appdata"),
        TMPDIR=work,
        ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1",
        LSAN_OPTIONS="suppressions=" + os.path.join(ROOT, "tests", "lsan.supp"),
        UBSAN_OPTIONS="print_stacktrace=1",
    )
    command = [args.kvsave, script, "-o", pdf, "--quiet"]
    started = time.monotonic()
    kind, detail = None, ""
    try:
        done = subprocess.run(
            command, capture_output=True, timeout=args.timeout, env=env)
        stderr = done.stderr.decode("utf-8", "replace")
        if any(mark in stderr for mark in SANITIZER_MARKS):
            kind, detail = "sanitizer", stderr
        elif done.returncode < 0:
            kind, detail = "crash", "signal %d\n%s" % (-done.returncode, stderr)
        elif done.returncode == 0 and os.path.exists(pdf):
            refusal = readers_refuse(pdf, args.timeout)
            if refusal:
                kind, detail = "refused", refusal
        status = done.returncode
    except subprocess.TimeoutExpired:
        # subprocess.run has killed kvsave already.
        kind, detail, status = "hang", "no end within %ds" % args.timeout, None
    elapsed = time.monotonic() - started
    if kind:
        keep = os.path.join(args.findings, "%s-%06d" % (kind, index))
        os.makedirs(keep, exist_ok=True)
        shutil.copy(script, os.path.join(keep, "mutant.hs"))
        with open(os.path.join(keep, "report.txt"), "w", encoding="utf-8") as f:
            f.write(detail)
        if os.path.exists(pdf):
            shutil.copy(pdf, os.path.join(keep, "out.pdf"))
    shutil.rmtree(work, ignore_errors=True)
    return kind, status, elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kvsave", default=os.path.join(ROOT, "build-asan", "bin", "kvsave"))
    parser.add_argument("--samples", default=os.path.join(ROOT, "samples"))
    parser.add_argument("--count", type=int, default=0, help="mutants to run (0: until --seconds)")
    parser.add_argument("--seconds", type=float, default=0, help="time to run (0: until --count)")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=30, help="seconds before a run counts as a hang")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--findings", default=os.path.join(tempfile.gettempdir(), "kvfuzz-findings"))
    args = parser.parse_args()
    if args.count <= 0 and args.seconds <= 0:
        args.count = 1000
    if not os.access(args.kvsave, os.X_OK):
        sys.exit("fuzz_kvsave: no kvsave at %s (build the sanitizer configuration first)" % args.kvsave)
    seed = args.seed if args.seed is not None else random.randrange(2**32)
    rng = random.Random(seed)
    mutator = Mutator(load_samples(args.samples), rng)
    os.makedirs(args.findings, exist_ok=True)
    args.scratch = tempfile.mkdtemp(prefix="kvfuzz-")
    os.makedirs(os.path.join(args.scratch, "appdata", "Kestrovan"), exist_ok=True)

    counts = {"crash": 0, "sanitizer": 0, "hang": 0, "refused": 0}
    ran = ok = failed = 0
    slowest = 0.0
    started = time.monotonic()
    deadline = started + args.seconds if args.seconds > 0 else None

    def more(index):
        if args.count > 0 and index >= args.count:
            return False
        return deadline is None or time.monotonic() < deadline

    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            pending = set()
            index = 0
            while True:
                while len(pending) < 2 * args.jobs and more(index):
                    pending.add(pool.submit(run_one, args, index, mutator.mutant()))
                    index += 1
                if not pending:
                    break
                finished, pending = concurrent.futures.wait(
                    pending, return_when=concurrent.futures.FIRST_COMPLETED
                )
                for future in finished:
                    kind, status, elapsed = future.result()
                    ran += 1
                    slowest = max(slowest, elapsed)
                    if kind:
                        counts[kind] += 1
                        print("finding: %s (run %d)" % (kind, ran), flush=True)
                    elif status == 0:
                        ok += 1
                    else:
                        failed += 1
                    if ran % 1000 == 0:
                        print("%d mutants, %.0f s" % (ran, time.monotonic() - started), flush=True)
    finally:
        shutil.rmtree(args.scratch, ignore_errors=True)

    print("seed %d, %d mutants in %.0f s (%d jobs)" % (seed, ran, time.monotonic() - started, args.jobs))
    print("  kvsave wrote a PDF: %d; kvsave refused the script or the filter failed: %d" % (ok, failed))
    print("  crashes %d, sanitizer reports %d, hangs %d, PDFs readers refuse %d" %
          (counts["crash"], counts["sanitizer"], counts["hang"], counts["refused"]))
    print("  slowest run %.1f s; findings in %s" % (slowest, args.findings))
    return 1 if any(counts.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
