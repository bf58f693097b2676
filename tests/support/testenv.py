"""Where a test script runs: the sample corpus, peer tools, CI.

A test never passes by skipping what it exists to check: a missing corpus always fails, and a
missing peer tool fails on CI (CI set) and skips (exit 77) only on a developer's machine."""
import os
import shutil
import sys

SKIP = 77


def on_ci():
    return os.environ.get("CI", "") not in ("", "0", "false")


def corpus_dir(given=None):
    """The corpus folder (given, else $TESS_CORPUS), or exit 1 with the one message."""
    path = given or os.environ.get("TESS_CORPUS", "")
    if not path or not os.path.isdir(path):
        print("the sample corpus is missing: put the shared folder (with corpus/) beside the "
              "repository, or set TESS_CORPUS to the corpus folder", file=sys.stderr)
        sys.exit(1)
    return path


def report(name, table):
    """A comparison's table for the run's log: printed, and written to
    $TESS_REPORT_DIR/<name>.txt, which scripts/test.sh prints after the tests."""
    print(table)
    folder = os.environ.get("TESS_REPORT_DIR", "")
    if folder:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(table + "\n")


def require_tool(tool, package):
    """Exits 1 on CI and 77 (skipped) elsewhere when `tool` is not on PATH."""
    if shutil.which(tool) is None:
        print(f"{tool} is not installed (Debian package {package}; scripts/install-deps.sh "
              "installs it)", file=sys.stderr)
        sys.exit(1 if on_ci() else SKIP)
