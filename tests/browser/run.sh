#!/usr/bin/env bash
# Runs browser_test.mjs for one browser with the pinned npm packages (package-lock.json),
# installed into NODE_DIR on first use and whenever the lock file changes.
#   run.sh chromium|firefox NATIVE PKI_DIR SOURCE_DIR WORK_DIR NODE_DIR
set -euo pipefail
browser=$1 native=$2 pki=$3 src=$4 work=$5 node_dir=$6
here=$src/tests/browser
mkdir -p "$node_dir"
if ! cmp -s "$here/package-lock.json" "$node_dir/package-lock.json" || [ ! -d "$node_dir/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$node_dir/"
    # Two browser tests may start at once: one installs, the other waits for it.
    (
        flock 9
        cd "$node_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
    ) 9>"$node_dir/.lock"
fi
cp "$here/browser_test.mjs" "$node_dir/browser_test.mjs"
exec node "$node_dir/browser_test.mjs" "$browser" "$native" "$pki" "$src" "$work"
