#!/usr/bin/env python3
"""The batch as a job array on a real Slurm cluster: a single-node cluster (munged, slurmctld and
slurmd on this machine, with a configuration written here) runs scripts/slurm/batch.sbatch over
the sample corpus in 4 array tasks; `tessaline batch --merge` joins the shards, and the merged
summary must hold every corpus file once with the outcome a plain local batch gives it.

    slurm_test.py TESSALINE REPO CORPUS
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import testenv  # noqa: E402

SHARDS = 4


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def outcomes(summary_jsonl):
    got = {}
    with open(summary_jsonl, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            if rec["path"] in got:
                raise AssertionError("listed twice: " + rec["path"])
            got[rec["path"]] = rec["outcome"]
    return got


def wait_for(what, check, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        time.sleep(0.25)
    raise AssertionError("timed out waiting for " + what)


def main():
    tool, repo = sys.argv[1], sys.argv[2]
    corpus = os.path.normpath(os.path.abspath(testenv.corpus_dir(sys.argv[3])))
    for t, package in (("munged", "munge"), ("mungekey", "munge"), ("slurmctld", "slurmctld"),
                       ("slurmd", "slurmd"), ("sbatch", "slurm-client")):
        testenv.require_tool(t, package)
    if os.geteuid() != 0:
        print("the single-node cluster needs root (slurmd runs the tasks as their user)")
        return 1 if testenv.on_ci() else testenv.SKIP

    work = tempfile.mkdtemp(prefix="tess-slurm-")
    daemons = []
    try:
        for d in ("munge", "state", "spool", "log", "out-local", "out-array"):
            os.makedirs(os.path.join(work, d))
        os.chmod(os.path.join(work, "munge"), 0o700)
        key = os.path.join(work, "munge", "munge.key")
        sock = os.path.join(work, "munge", "munge.socket")
        subprocess.run(["mungekey", "--create", "--keyfile", key, "--force"], check=True,
                       capture_output=True)
        subprocess.run(["munged", "--key-file", key, "--socket", sock, "--force",
                        "--pid-file", os.path.join(work, "munge", "munged.pid"),
                        "--log-file", os.path.join(work, "munge", "munged.log"),
                        "--seed-file", os.path.join(work, "munge", "seed")], check=True)
        daemons.append(os.path.join(work, "munge", "munged.pid"))

        host = socket.gethostname().split(".")[0]
        conf = os.path.join(work, "slurm.conf")
        with open(conf, "w") as f:
            f.write(f"""ClusterName=tesstest
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
AuthInfo=socket={sock}
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation={work}/state
SlurmdSpoolDir={work}/spool
SlurmctldPidFile={work}/slurmctld.pid
SlurmdPidFile={work}/slurmd.pid
SlurmctldLogFile={work}/log/slurmctld.log
SlurmdLogFile={work}/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
NodeName={host} NodeAddr=127.0.0.1 CPUs={os.cpu_count()} RealMemory=2048 State=UNKNOWN
PartitionName=tess Nodes={host} Default=YES MaxTime=INFINITE State=UP
""")
        env = dict(os.environ, SLURM_CONF=conf)
        subprocess.run(["slurmctld", "-f", conf], check=True, env=env)
        daemons.append(os.path.join(work, "slurmctld.pid"))
        subprocess.run(["slurmd", "-f", conf], check=True, env=env)
        daemons.append(os.path.join(work, "slurmd.pid"))

        def idle():
            r = subprocess.run(["sinfo", "-h", "-o", "%t"], env=env, capture_output=True,
                               text=True)
            return r.returncode == 0 and r.stdout.strip() == "idle"
        wait_for("the node to be idle", idle, 60)

        # The same files through one local batch and through the array.
        local = os.path.join(work, "out-local")
        subprocess.run([tool, "batch", corpus, "--to", "text", "-o", local],
                       capture_output=True, env=env)
        sbatch = os.path.join(repo, "scripts", "slurm", "batch.sbatch")
        array = os.path.join(work, "out-array")
        start = time.time()
        r = subprocess.run(["sbatch", "--wait", f"--array=0-{SHARDS - 1}", "--mem=256",
                            "--cpus-per-task=1", "--time=10",
                            f"--output={work}/log/task-%a.log", sbatch, array, "text", corpus],
                           env=dict(env, TESSALINE=tool), capture_output=True, text=True,
                           timeout=600)
        took = time.time() - start
        logs = ""
        for a in range(SHARDS):
            p = os.path.join(work, "log", f"task-{a}.log")
            if os.path.exists(p):
                logs += f"--- task {a}\n" + open(p, errors="replace").read()
        if r.returncode != 0:
            raise AssertionError(f"sbatch --wait answered {r.returncode}: {r.stdout}{r.stderr}\n"
                                 + logs)
        merge = subprocess.run([tool, "batch", "--merge", array], capture_output=True, text=True)
        if merge.returncode != 0:
            raise AssertionError("merge: " + merge.stdout + merge.stderr)
        folders = sorted(os.listdir(os.path.join(array, "shards")))
        want = [f"{k}-of-{SHARDS}" for k in range(SHARDS)]
        if folders != want:
            raise AssertionError(f"shard folders {folders}, expected {want}")

        ours = outcomes(os.path.join(array, "summary.jsonl"))
        theirs = outcomes(os.path.join(local, "summary.jsonl"))
        files = set()
        for dirpath, _, names in os.walk(corpus):
            files.update(os.path.join(dirpath, n) for n in names)
        failures = []
        if set(ours) != files:
            failures.append("merged summary: %d files, corpus: %d; missing %s, extra %s" % (
                len(ours), len(files), sorted(files - set(ours))[:5],
                sorted(set(ours) - files)[:5]))
        for path in sorted(set(ours) & set(theirs)):
            if ours[path] != theirs[path]:
                failures.append(f"{path}: {ours[path]} in the array, {theirs[path]} locally")
        counts = {}
        for o in ours.values():
            counts[o] = counts.get(o, 0) + 1
        testenv.report("slurm_array", "\n".join(
            [f"{SHARDS} array tasks in {took:.1f} s on one node; merge: {merge.stdout.strip()}",
             "outcomes: " + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())),
             f"files equal to the local batch: {len(files) - len(failures)} of {len(files)}"]))
        if failures:
            print("\n".join(failures[:50]), file=sys.stderr)
            return 1
        return 0
    finally:
        for pidfile in reversed(daemons):
            try:
                with open(pidfile) as f:
                    pid = int(f.read().strip())
                os.kill(pid, 15)
                for _ in range(40):
                    os.kill(pid, 0)
                    time.sleep(0.1)
            except (OSError, ValueError):
                pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
