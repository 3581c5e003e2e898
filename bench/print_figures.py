"""Prints Google Benchmark JSON (stdin) as 'name: value unit' lines."""
import json
import sys

SKIP = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
        "iterations", "real_time", "cpu_time", "time_unit", "family_index",
        "per_family_instance_index", "aggregate_name", "aggregate_unit", "label"}

for r in json.load(sys.stdin)["benchmarks"]:
    print("%s: %.2f %s" % (r["name"], r["real_time"], r["time_unit"]))
    for key, value in r.items():
        if key not in SKIP and isinstance(value, (int, float)):
            print("%s/%s: %g count" % (r["name"], key, value))
