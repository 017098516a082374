#!/usr/bin/env bash
# quorvex (plugin.sign / plugin.verify through quorvex-host) beside xmlsec1 in one run:
# medians of CPU time (user + system), wall time and peak memory over BENCH_RUNS runs
# (default 5) for an enveloped RSA-SHA256 signature and its verification, of
# examples/invoice.xml with the system CA bundle on and of a 10 MB document (the inputs of
# sign_bench.sh and verify_bench.sh, key store roots only).
#   bench/compare.sh [BUILD_DIR]   (default build/; needs its pki, built by test_pki)
# A benchmark to run by hand, not a test.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs=${BENCH_RUNS:-5}

cp "$root/examples/invoice.xml" "$work/invoice.xml"
make_document "$work/big.xml"
make_keystore
write_scripts
for doc in invoice big; do
    add_template "$work/$doc.xml" "$work/$doc-template.xml"
    xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" \
        --output "$work/$doc-signed.xml" "$work/$doc-template.xml"
done

host=("$build/quorvex-host" --plugin "$build/npquorvex.so")
export QUORVEX_KEYSTORE=$work/ks QUORVEX_CHOOSER=first

# record CASE TOOL COMMAND...: one timed run appended to the results.
record() {
    local name=$1 tool=$2
    shift 2
    run_timed "$@"
    echo "$name $tool $seconds $user $system $kilobytes" >> "$work/results"
}

for ((run = 0; run < runs; run++)); do
    for doc in invoice big; do
        if [ $doc = big ]; then export QUORVEX_SYSTEM_ROOTS=0; else unset QUORVEX_SYSTEM_ROOTS; fi
        record "sign-$doc" quorvex "${host[@]}" "$work/sign.js" "$work/$doc.xml" "$work/q.xml"
        record "sign-$doc" xmlsec1 xmlsec1 --sign --privkey-pem "$pki/signer.key,$pki/signer.crt" \
            --output "$work/x.xml" "$work/$doc-template.xml"
        record "verify-$doc" quorvex "${host[@]}" "$work/verify.js" "$work/$doc-signed.xml"
        record "verify-$doc" xmlsec1 xmlsec1 --verify "${trust[@]}" "$work/$doc-signed.xml"
    done
done

echo "medians of $runs runs; invoice: examples/invoice.xml, system CA bundle on;" \
    "10 MB: $(($(stat -c %s "$work/big.xml") / 1024 / 1024)) MB, key store roots only"
python3 - "$work/results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
names = {"sign-invoice": "sign invoice.xml", "verify-invoice": "verify invoice.xml",
         "sign-big": "sign 10 MB", "verify-big": "verify 10 MB"}
# Columns: wall, CPU (user + system), peak kilobytes.
values = lambda r: (float(r[2]), float(r[3]) + float(r[4]), float(r[5]))
def median(case, tool, column):
    return statistics.median(values(r)[column] for r in rows if r[0] == case and r[1] == tool)
print("%-20s %27s %27s %27s" % ("", "CPU s (quorvex xmlsec1 q/x)", "wall s (quorvex xmlsec1 q/x)",
                                 "peak MB (quorvex xmlsec1 q/x)"))
for case, title in names.items():
    cells = []
    for column, scale in ((1, 1), (0, 1), (2, 1024)):
        q, x = median(case, "quorvex", column) / scale, median(case, "xmlsec1", column) / scale
        cells.append("%8.3f %8.3f %7.2fx" % (q, x, q / x if x else float("inf")))
    print("%-20s %27s %27s %27s" % (title, *cells))
PY
