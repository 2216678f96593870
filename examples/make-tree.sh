#!/usr/bin/env bash
# Makes a small tree of files to monitor: make-tree.sh DIR (DIR must not exist yet).
set -euo pipefail
dir=${1:?usage: make-tree.sh DIR}
mkdir "$dir"
mkdir -p "$dir/etc" "$dir/bin" "$dir/data/2024" "$dir/logs"
printf 'listen = 127.0.0.1:8080\nworkers = 4\n' >"$dir/etc/app.conf"
printf 'Welcome.\n' >"$dir/etc/motd.txt"
printf '#!/bin/sh\necho tool\n' >"$dir/bin/tool.sh"
chmod 755 "$dir/bin/tool.sh"
printf 'month,total\n01,17\n02,23\n' >"$dir/data/2024/report.csv"
printf 'started\n' >"$dir/logs/app.log"
printf 'not shown to ls\n' >"$dir/.hidden"
