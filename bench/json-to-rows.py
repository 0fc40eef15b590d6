"""Reads a Google Benchmark JSON report on standard input and prints one CSV row per run, as its CSV report
would: name,iterations,real_time,cpu_time,time_unit, and for a run that failed name,,,,,"message"."""
import json
import sys

try:
    report = json.load(sys.stdin)
except ValueError:
    sys.exit(0)
for run in report.get("benchmarks", []):
    if run.get("run_type", "iteration") != "iteration":
        continue
    name = '"' + run["name"].replace('"', "'") + '"'
    if run.get("error_occurred"):
        message = run.get("error_message", "").replace('"', "'").replace(",", ";")
        print(f'{name},,,,,"{message}"')
        continue
    print(f'{name},{run["iterations"]},{run["real_time"]},{run["cpu_time"]},{run["time_unit"]}')
