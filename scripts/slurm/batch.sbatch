#!/bin/bash
# tessaline batch as a Slurm job array: each array task converts one shard of the inputs.
#
#   sbatch --array=0-15 --time=02:00:00 --mem=4G --cpus-per-task=4 \
#          scripts/slurm/batch.sbatch OUTDIR FORMAT INPUTS...
#
# OUTDIR is a folder every node can write (a shared file system); FORMAT is text, png or pdf;
# INPUTS are folders, or --from LIST with a file list made by the site's own inventory tools.
# Task K of N runs `tessaline batch --shard K/N --resume`, so a task that is requeued or
# resubmitted goes on where it stopped. When the array is done, join the shards' summaries:
#
#   tessaline batch --merge OUTDIR
#
# Set TESSALINE to the tool's path when it is not on the nodes' PATH, and SHARDS when the array
# is not numbered 0..N-1 (for instance when only some tasks are resubmitted).
#SBATCH --job-name=tessaline-batch
#SBATCH --output=tessaline-batch-%A_%a.log
set -euo pipefail
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "run this as a job array: sbatch --array=0-(N-1) $0 OUTDIR FORMAT INPUTS..." >&2
  exit 2
fi
if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-(N-1) $0 OUTDIR FORMAT INPUTS..." >&2
  exit 2
fi
outdir=$1
format=$2
shift 2
shards=${SHARDS:-${SLURM_ARRAY_TASK_COUNT:-$((SLURM_ARRAY_TASK_MAX + 1))}}
status=0
"${TESSALINE:-tessaline}" batch "$@" --to "$format" -o "$outdir" \
    --shard "$SLURM_ARRAY_TASK_ID/$shards" --resume -j "${SLURM_CPUS_PER_TASK:-1}" || status=$?
# Exit 1 means some files were refused or failed: their outcomes are in the summary, and the
# task itself did its work. Anything else (a usage error, an unwritable OUTDIR) fails the task.
[ "$status" -le 1 ] || exit "$status"
